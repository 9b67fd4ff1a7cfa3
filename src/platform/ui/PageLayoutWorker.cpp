#include "platform/ui/PageLayoutWorker.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/HtmlPage.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/WebPageFetch.h"

namespace platform {

namespace {
// Set once the shared worker has been torn down at the program's end: views
// that outlive it (held by other statics) then let go of their pages where
// they are. Plain and atomic, so it stays readable after static destruction.
std::atomic<bool> workerGone{false};
}  // namespace

PageLayoutWorker& PageLayoutWorker::shared() {
    static PageLayoutWorker worker;
    return worker;
}

PageLayoutWorker::PageLayoutWorker() {
    std::lock_guard guard(mutex_);
    threads_.emplace(current_, std::thread([this] { run(0); }));
}

PageLayoutWorker::~PageLayoutWorker() {
    workerGone = true;
    std::map<unsigned, std::thread> threads;
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        // Jobs not yet begun are not wanted any more: the program is ending.
        work_.clear();
        threads = std::move(threads_);
    }
    wake_.notify_all();
    for (auto& [generation, thread] : threads) thread.join();
}

void PageLayoutWorker::setJobStartHook(std::function<void()> hook) {
    std::lock_guard guard(mutex_);
    jobStartHook_ = std::move(hook);
}

std::size_t PageLayoutWorker::abandonedThreads() {
    std::lock_guard guard(mutex_);
    return abandonedLocked();
}

std::size_t PageLayoutWorker::abandonedLocked() const {
    // Every thread not yet ended but the current one.
    const std::size_t running = threads_.size() - std::min(ended_.size(), threads_.size());
    return running > 0 ? running - 1 : 0;
}

void PageLayoutWorker::post(std::function<void()> work, std::shared_ptr<Ticket> ticket) {
    if (workerGone) return;
    std::vector<std::thread> ended;
    {
        std::lock_guard guard(mutex_);
        work_.push_back({std::move(work), std::move(ticket)});
        replaceAbandonedThread();
        for (unsigned generation : ended_) {
            auto found = threads_.find(generation);
            ended.push_back(std::move(found->second));
            threads_.erase(found);
        }
        ended_.clear();
    }
    wake_.notify_all();
    // Each has left its loop: joining only waits for its last steps.
    for (auto& thread : ended) thread.join();
}

void PageLayoutWorker::replaceAbandonedThread() {
    if (stopping_ || !running_ || !running_->cancelled()) return;
    if (abandonedLocked() >= kMostAbandoned) return;
    running_.reset();
    const unsigned generation = ++current_;
    threads_.emplace(generation, std::thread([this, generation] { run(generation); }));
}

void PageLayoutWorker::run(unsigned generation) {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !work_.empty() || generation != current_; });
        if (generation != current_ || work_.empty()) break;
        Work work = std::move(work_.front());
        work_.pop_front();
        running_ = work.ticket;
        lock.unlock();
        work.run();
        // What the job captured goes on this thread too.
        work = {};
        lock.lock();
        if (generation == current_) running_.reset();
    }
    // A thread left behind lets go of its text objects under the fonts'
    // lock; at the program's end, the fonts' lock itself may be gone.
    if (!stopping_) {
        lock.unlock();
        textlayout::releaseThreadText();
        lock.lock();
    }
    ended_.push_back(generation);
}

std::shared_ptr<PageLayoutWorker::Ticket> PageLayoutWorker::start(Job job, std::function<void(Result)> done) {
    auto ticket = std::make_shared<Ticket>();
    if (workerGone) {
        ticket->cancel();
        return ticket;
    }
    post([this, ticket, job = std::move(job), done = std::move(done)]() mutable {
        if (ticket->cancelled()) return;
        std::function<void()> hook;
        {
            std::lock_guard guard(mutex_);
            hook = jobStartHook_;
        }
        if (hook) hook();
        auto result = std::make_shared<Result>(build(std::move(job)));
        if (ticket->cancelled()) return;
        DispatchQueue::main()->async([this, ticket, result, done = std::move(done)] {
            if (ticket->cancelled()) {
                dispose(std::move(result->page));
                return;
            }
            done(std::move(*result));
        });
    }, ticket);
    return ticket;
}

void PageLayoutWorker::dispose(std::shared_ptr<HtmlPage> page) {
    if (!page || workerGone) return;
    post([page = std::move(page)]() mutable { page.reset(); }, nullptr);
}

PageLayoutWorker::Result PageLayoutWorker::build(Job job) {
    Result result;
    if (job.fromFetch) job.html = std::make_shared<const std::string>(WebPageFetch::toUtf8(*job.html, job.charset));
    if (!job.html) job.html = std::make_shared<const std::string>();
    auto wanted = std::make_shared<std::vector<std::string>>();
    HtmlPage::Callbacks callbacks;
    callbacks.imageWanted = [wanted](const std::string& url) { wanted->push_back(url); };
    auto page = std::make_shared<HtmlPage>(*job.html, job.baseUrl, job.textSizeFactor, std::move(callbacks), job.limits);
    for (const auto& [url, image] : job.images) page->setImage(url, image);
    page->layout(job.width, job.viewport);
    // The owner sets its own callbacks on the main thread; none of this
    // thread's may outlive the job.
    page->setCallbacks({});
    result.text = page->text();
    result.page = std::move(page);
    result.wantedImages = std::move(*wanted);
    result.html = std::move(job.html);
    result.baseUrl = std::move(job.baseUrl);
    result.width = job.width;
    return result;
}

}  // namespace platform
