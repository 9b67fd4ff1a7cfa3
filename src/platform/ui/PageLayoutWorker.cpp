#include "platform/ui/PageLayoutWorker.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/HtmlPage.h"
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

PageLayoutWorker::PageLayoutWorker() : thread_([this] { run(); }) {}

PageLayoutWorker::~PageLayoutWorker() {
    workerGone = true;
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        // Jobs not yet begun are not wanted any more: the program is ending.
        work_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void PageLayoutWorker::post(std::function<void()> work) {
    if (workerGone) return;
    {
        std::lock_guard guard(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void PageLayoutWorker::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty()) return;
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        // What the job captured goes on this thread too.
        work = nullptr;
        lock.lock();
    }
}

std::shared_ptr<PageLayoutWorker::Ticket> PageLayoutWorker::start(Job job, std::function<void(Result)> done) {
    auto ticket = std::make_shared<Ticket>();
    if (workerGone) {
        ticket->cancel();
        return ticket;
    }
    post([this, ticket, job = std::move(job), done = std::move(done)]() mutable {
        if (ticket->cancelled()) return;
        auto result = std::make_shared<Result>(build(std::move(job)));
        if (ticket->cancelled()) return;
        DispatchQueue::main()->async([this, ticket, result, done = std::move(done)] {
            if (ticket->cancelled()) {
                dispose(std::move(result->page));
                return;
            }
            done(std::move(*result));
        });
    });
    return ticket;
}

void PageLayoutWorker::dispose(std::shared_ptr<HtmlPage> page) {
    if (!page || workerGone) return;
    post([page = std::move(page)]() mutable { page.reset(); });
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
