#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/HtmlBounds.h"

namespace platform {

class HtmlPage;
class Image;

// Builds and lays out web pages on a thread of its own, so that bounding,
// parsing and laying out a page never hold the main thread. A long-lived
// thread, not the worker pool: text measuring keeps a Pango context and font
// map per thread, which this thread makes once and keeps. The fonts under
// them are shared with the main thread all the same, so measuring here takes
// turns with the main thread's measuring and frames (textlayout::FontCacheLock).
//
// The renderer cannot be stopped inside a layout. A job the owner left
// (its ticket cancelled) while it runs is abandoned: when work is asked for
// behind it, a fresh layout thread takes the queue over and the old one
// ends once its job does (its work is bounded before it starts). At most
// kMostAbandoned such threads run at once; past them, new work waits.
//
// Threads: a job's page is made and laid out on a layout thread and then
// handed, whole, to the main thread, which alone touches it afterwards. The
// queue, the threads and what each runs are guarded by mutex_; a job's
// cancel flag is atomic.
class PageLayoutWorker {
public:
    // A page's text is shared, never copied: pages run to megabytes.
    using Html = std::shared_ptr<const std::string>;

    struct Job {
        Html html;
        // A fetched body is made UTF-8 here first (WebPageFetch::toUtf8).
        bool fromFetch = false;
        std::string charset;
        std::string baseUrl;
        double textSizeFactor = 1;
        HtmlLimits limits;
        double width = 0;
        Size viewport;
        // Pictures that have arrived, by absolute address: only their sizes are read here.
        std::map<std::string, std::shared_ptr<Image>> images;
    };
    struct Result {
        std::shared_ptr<HtmlPage> page;  // laid out at the job's width; its callbacks are the owner's to set
        Html html;                       // UTF-8, what the page was made from
        std::string baseUrl;
        double width = 0;
        std::vector<std::string> wantedImages;  // absolute addresses the page asked for, in order
        std::string text;                       // the page's visible text
    };

    // Lets the owner drop a job it no longer wants: a job cancelled before it
    // runs is skipped, one cancelled later is dropped on the layout thread.
    class Ticket {
    public:
        void cancel() { cancelled_ = true; }
        bool cancelled() const { return cancelled_; }

    private:
        std::atomic<bool> cancelled_{false};
    };

    static PageLayoutWorker& shared();
    ~PageLayoutWorker();

    // Runs job on the layout thread, in the order asked; done gets the result
    // on the main queue, unless the ticket was cancelled first.
    std::shared_ptr<Ticket> start(Job job, std::function<void(Result)> done);
    // Lets go of a page on the layout thread: a large page's teardown is no
    // work for the main thread either.
    void dispose(std::shared_ptr<HtmlPage> page);
    // Runs work on the layout thread after the jobs already asked for (what
    // tests use to hold the thread while they look at the main thread).
    // Such work is never abandoned.
    void async(std::function<void()> work) { post(std::move(work), nullptr); }
    // Runs on the layout thread as each job begins (what tests use to hold
    // a job while it runs); nullptr for nothing.
    void setJobStartHook(std::function<void()> hook);

    // Layout threads still running a job their owner left.
    static constexpr std::size_t kMostAbandoned = 2;
    std::size_t abandonedThreads();

    PageLayoutWorker(const PageLayoutWorker&) = delete;
    PageLayoutWorker& operator=(const PageLayoutWorker&) = delete;

private:
    struct Work {
        std::function<void()> run;
        std::shared_ptr<Ticket> ticket;  // a job's, which its owner may leave
    };

    PageLayoutWorker();
    void post(std::function<void()> work, std::shared_ptr<Ticket> ticket);
    // The loop of the layout thread of this generation, until a newer one
    // takes the queue over (or the worker stops).
    void run(unsigned generation);
    // With mutex_ held: hands the queue to a new thread when the current one
    // runs a job its owner left and work waits behind it.
    void replaceAbandonedThread();
    std::size_t abandonedLocked() const;
    static Result build(Job job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> work_;
    bool stopping_ = false;
    std::function<void()> jobStartHook_;
    // The generation whose thread takes work; older ones finish their job and end.
    unsigned current_ = 0;
    std::shared_ptr<Ticket> running_;  // of the current thread's job, if it runs one
    std::map<unsigned, std::thread> threads_;
    std::vector<unsigned> ended_;  // generations whose thread has ended, to be joined
};

}  // namespace platform
