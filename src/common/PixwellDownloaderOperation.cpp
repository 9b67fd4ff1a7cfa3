/*
 * Runs one image download as a queue operation. main copies the request under the lock and fails
 * at once on an error set by failBeforeStart or on an address that is not a web address; otherwise
 * it sends the exchange, whose answer reaches received. received turns transport errors and
 * statuses of 400 or more into failures, reports progress and hands the body to decodeOnWorker.
 * The decode runs on a global queue and posts back to the main thread as decoded, or as
 * stoppedDecoding when the stop hook ended it. complete and cancel take the callbacks out under
 * the mutex before running them, so a racing ending finds them gone.
 */
#include "common/PixwellDownloaderOperation.h"

#include "common/PixwellDownloader.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/WebAddress.h"

PixwellDownloaderOperation::PixwellDownloaderOperation(platform::HttpRequestSpec request, unsigned options,
                                                       Progress progress, Completed completed, Cancelled cancelled)
    : request_(std::move(request)),
      options_(options),
      progress_(std::move(progress)),
      completed_(std::move(completed)),
      cancelled_(std::move(cancelled)) {}

void PixwellDownloaderOperation::changeURL(const std::string& url) {
    // Once running, main has already copied request_, so a change here could not reach the
    // exchange; the call is ignored instead.
    if (isExecuting() || isFinished()) return;
    std::lock_guard lock(mutex_);
    request_.url = url;
}

void PixwellDownloaderOperation::failBeforeStart(platform::Error error) {
    // main reads earlyError_ only as it starts, so an error set after that point would have no
    // effect.
    if (isExecuting() || isFinished()) return;
    std::lock_guard lock(mutex_);
    earlyError_ = std::move(error);
}

std::string PixwellDownloaderOperation::url() const {
    std::lock_guard lock(mutex_);
    return request_.url;
}

void PixwellDownloaderOperation::main() {
    platform::HttpRequestSpec request;
    std::optional<platform::Error> early;
    {
        std::lock_guard lock(mutex_);
        // Both are copied under the lock so that a changeURL or failBeforeStart from another
        // thread cannot change them halfway through the read.
        request = request_;
        early = earlyError_;
    }
    // The error set by failBeforeStart ends the download here with no image and no exchange sent.
    if (early) {
        complete(nullptr, {}, early);
        return;
    }
    if (!platform::webaddress::isWeb(request.url)) {
        complete(nullptr, {},
                 platform::Error{platform::kURLErrorDomain, platform::kURLErrorBadURL, "unsupported address"});
        return;
    }
    // The exchange's callback holds only a weak reference, so a pending exchange does not keep a
    // dropped operation alive; its answer is then ignored.
    std::weak_ptr<PixwellDownloaderOperation> weak =
        std::static_pointer_cast<PixwellDownloaderOperation>(shared_from_this());
    auto exchange = platform::HttpClient::shared()->send(std::move(request), [weak](platform::HttpResult result) {
        if (auto self = weak.lock()) self->received(result);
    });
    std::lock_guard lock(mutex_);
    // Kept so that cancel can stop the exchange.
    exchange_ = exchange;
}

void PixwellDownloaderOperation::received(const platform::HttpResult& result) {
    // An answer that arrives after a cancel, or after the download has already ended, is dropped.
    if (isCancelled() || isFinished()) return;
    if (result.error) {
        complete(nullptr, {}, platform::Error{result.error->domain, result.error->code, result.error->description});
        return;
    }
    const auto& response = *result.response;
    // Example: a 404 answer completes with code 404 in the URL error domain and the text "HTTP
    // 404".
    if (response.status >= 400) {
        complete(nullptr, {}, platform::Error{platform::kURLErrorDomain, response.status,
                                               "HTTP " + std::to_string(response.status)});
        return;
    }
    Progress progress;
    {
        std::lock_guard lock(mutex_);
        progress = progress_;
    }
    // The whole body has arrived at this point, so received and expected are the same number, e.g.
    // (5120, 5120).
    auto size = static_cast<long long>(response.body.size());
    if (progress) progress(size, size);
    // The body is shared rather than copied into each closure, since it travels to the worker,
    // back to main, and possibly into a second decode.
    decodeOnWorker(std::make_shared<const std::string>(response.body));
}

void PixwellDownloaderOperation::decodeOnWorker(std::shared_ptr<const std::string> body) {
    std::weak_ptr<PixwellDownloaderOperation> weak =
        std::static_pointer_cast<PixwellDownloaderOperation>(shared_from_this());
    platform::StopDecoding stop;
    DecodeStopObserver observer;
    {
        std::lock_guard lock(mutex_);
        // The hooks are copied under the lock, so a setter running on another thread cannot change
        // them during the decode.
        stop = stopDecoding_;
        observer = decodeStopObserver_;
    }
    platform::DispatchQueue::global()->async([weak, body, stop, observer] {
        // Whether the decode was stopped is what the decoder was told, never
        // a second question, which a request joining meanwhile would answer
        // otherwise: the picture would be taken for no image.
        bool nobodyWaited = false;
        // The || short-circuits: once stop has answered true, nobodyWaited stays true and stop is
        // not asked again, so the decoder and the check below see one answer.
        const platform::StopDecoding told = [&stop, &nobodyWaited] { return nobodyWaited = nobodyWaited || stop(); };
        // A picture whose header claims more than the budget is no image.
        auto image = platform::Image::fromData(*body);
        // With no stop hook, the decoder gets an empty StopDecoding, nobodyWaited stays false, and
        // a refused decode counts as no image.
        if (image && !platform::decodedSurface(*image, stop ? told : platform::StopDecoding{})) {
            if (nobodyWaited) {
                if (observer) observer(DecodeStop::OnWorker);
                // On main, stoppedDecoding asks again whether anyone waits.
                platform::DispatchQueue::main()->async([weak, body] {
                    if (auto self = weak.lock()) self->stoppedDecoding(body);
                });
                return;
            }
            // A header that passed does not make a picture: one whose pixels
            // were refused (a frame past the budget, rows cut short) is no
            // image, and the placeholder stays.
            image = nullptr;
        }
        // image is null here when the header or the pixels were refused; decoded turns that into
        // the not-an-image error.
        platform::DispatchQueue::main()->async([weak, body, image] {
            if (auto self = weak.lock()) self->decoded(image, *body);
        });
    });
}

void PixwellDownloaderOperation::setStopDecoding(platform::StopDecoding stop) {
    std::lock_guard lock(mutex_);
    stopDecoding_ = std::move(stop);
}

void PixwellDownloaderOperation::setReleaseIfUnwanted(ReleaseIfUnwanted release) {
    std::lock_guard lock(mutex_);
    releaseIfUnwanted_ = std::move(release);
}

void PixwellDownloaderOperation::setDecodeStopObserver(DecodeStopObserver observer) {
    std::lock_guard lock(mutex_);
    decodeStopObserver_ = std::move(observer);
}

// Nobody waited when the decode stopped; a request may have joined since.
// It is served by this download (decoded again), or, when still nobody
// waits, those who had waited are told with an error of the kind that may
// pass, so the address is not taken for one that fails and a later load
// tries again.
void PixwellDownloaderOperation::stoppedDecoding(std::shared_ptr<const std::string> body) {
    if (isCancelled() || isFinished()) return;
    ReleaseIfUnwanted release;
    DecodeStopObserver observer;
    {
        std::lock_guard lock(mutex_);
        release = releaseIfUnwanted_;
        observer = decodeStopObserver_;
    }
    if (observer) observer(DecodeStop::OnMain);
    const platform::Error nobody{platform::kURLErrorDomain, platform::kURLErrorCancelled, "nobody waits for the picture"};
    // Without a release hook there is nobody to ask, so the download completes with the
    // cancelled-kind error.
    if (!release) {
        complete(nullptr, {}, nobody);
        return;
    }
    // A false answer means a request joined after the decoder stopped: the same body is decoded
    // again for it, and the stop hook is asked afresh.
    if (!release(nobody)) {
        decodeOnWorker(std::move(body));
        return;
    }
    {
        // release has already told the waiters, so the callbacks are dropped without being run
        // before the download finishes.
        std::lock_guard lock(mutex_);
        completed_ = nullptr;
        progress_ = nullptr;
        cancelled_ = nullptr;
        exchange_.reset();
    }
    finish();
}

void PixwellDownloaderOperation::decoded(std::shared_ptr<platform::Image> image, const std::string& data) {
    if (isCancelled() || isFinished()) return;
    if (!image) {
        // Code 0 in the downloader's domain marks an answer that arrived but did not decode.
        complete(nullptr, {}, platform::Error{PixwellDownloader::kErrorDomain, 0, "the answer is not an image"});
        return;
    }
    complete(std::move(image), data, std::nullopt);
}

void PixwellDownloaderOperation::complete(std::shared_ptr<platform::Image> image, const std::string& data,
                                          std::optional<platform::Error> error) {
    Completed completed;
    {
        std::lock_guard lock(mutex_);
        // The completion is moved out under the lock, so a cancel racing this call finds nothing
        // to run; it is then run outside the lock.
        completed = std::move(completed_);
        completed_ = nullptr;
        progress_ = nullptr;
        cancelled_ = nullptr;
        exchange_.reset();
    }
    // finished is true: this is the last callback the download gives.
    if (completed) completed(std::move(image), data, std::move(error), true);
    finish();
}

void PixwellDownloaderOperation::cancel() {
    if (isFinished()) return;
    // Read before the base cancel marks the operation: finish is called here only for an operation
    // that was already running.
    bool running = isExecuting();
    PixwellOperation::cancel();
    std::shared_ptr<platform::HttpRequest> exchange;
    Cancelled cancelled;
    {
        std::lock_guard lock(mutex_);
        exchange = exchange_;
        cancelled = std::move(cancelled_);
        cancelled_ = nullptr;
        completed_ = nullptr;
        progress_ = nullptr;
        exchange_.reset();
    }
    // The exchange is stopped and the cancelled callback run outside the lock; completed_ is
    // cleared, so no completion follows.
    if (exchange) exchange->cancel();
    if (cancelled) cancelled();
    if (running) finish();
}
