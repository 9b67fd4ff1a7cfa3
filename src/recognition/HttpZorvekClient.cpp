/*
 * Drives one recognition session through a worker. Start queues a start command with the quality
 * and app key, then begins the worker's loop. Audio goes in as resume commands. Stop queues a stop
 * command and ends the work. The worker pointer sits under a mutex, and cancel, getResult and the
 * destructor remove it with an exchange, so only one of them ever gets it.
 */
#include "recognition/HttpZorvekClient.h"

#include "recognition/HttpZorvekCmd.h"
#include "recognition/HttpZorvekWorker.h"

HttpZorvekClient::HttpZorvekClient(std::string appKey, int compressQuality, std::optional<std::string> domain,
                                   HttpZorvekSettings settings)
    : appKey_(std::move(appKey)), compressQuality_(compressQuality) {
    worker_ = std::make_shared<HttpZorvekWorker>(std::move(domain), std::move(settings));
    worker_->setAppKey(appKey_);
}

HttpZorvekClient::~HttpZorvekClient() {
    if (auto worker = takeWorker()) worker->cancelWork();
}

std::shared_ptr<HttpZorvekWorker> HttpZorvekClient::worker() const {
    std::lock_guard guard(mutex_);
    return worker_;
}

std::shared_ptr<HttpZorvekWorker> HttpZorvekClient::takeWorker() {
    std::lock_guard guard(mutex_);
    return std::exchange(worker_, nullptr);
}

void HttpZorvekClient::startRecognize(bool /*withHeader*/) {
    auto session = worker();
    // started_ is exchanged, so only the first call with a live worker starts a session. Later
    // calls do nothing.
    if (!session || started_.exchange(true)) return;
    auto start = HttpZorvekCmd::make(HttpZorvekCmd::kStart);
    start->addParam(std::to_string(compressQuality_), "compress_quality");
    start->addParam(appKey_, "appkey");
    session->processCmd(std::move(start));
    session->startWork();
    // isRecing_ is set only after the loop has begun, so audio fed earlier is dropped and the feed
    // returns false.
    isRecing_.store(true);
}

bool HttpZorvekClient::doRecognize(const void* pcm, std::size_t len, bool isHeader) {
    if (!isRecing()) return false;
    auto session = worker();
    if (!session) return false;
    // A null or empty buffer queues nothing, but the call still reports whether the session has
    // ended.
    if (pcm && len > 0) {
        auto resume = HttpZorvekCmd::make(HttpZorvekCmd::kResume);
        resume->addParam(HttpZorvekBytes{std::string(static_cast<const char*>(pcm), len)}, "sample");
        // isHeader is a number field, kept for the worker and left out of the request body.
        resume->addParam(static_cast<long long>(isHeader ? 1 : 0), "isHeader");
        session->processCmd(std::move(resume));
    }
    return session->isHasResult();
}

void HttpZorvekClient::stopRecognize() {
    if (!isRecing()) return;
    if (auto session = worker()) {
        session->processCmd(HttpZorvekCmd::make(HttpZorvekCmd::kStop));
        session->stopWork();
    }
    // Cleared even when the worker was already gone, so later feeds return false at once.
    isRecing_.store(false);
}

void HttpZorvekClient::cancelRecognize() {
    isRecing_.store(false);
    if (auto session = takeWorker()) session->cancelWork();
}

std::optional<std::string> HttpZorvekClient::getResult() {
    auto session = takeWorker();
    return session ? session->getResult() : std::nullopt;
}
