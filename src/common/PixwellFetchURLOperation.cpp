/*
 * Runs the resolution step. main answers from the AnswerCache when it already holds the address;
 * otherwise it sends the request, and received turns the answer into text or an error. complete
 * runs the completion before dropping the callbacks and finishing. Cancelling a running step stops
 * the exchange and runs only the cancelled callback. AnswerCache guards its map with its own
 * mutex, since the steps of several downloads may use one cache from different threads.
 */
#include "common/PixwellFetchURLOperation.h"

#include "common/PixwellDownloader.h"
#include "platform/foundation/Utf8.h"
#include "platform/ui/WebAddress.h"

std::optional<std::string> PixwellFetchURLOperation::AnswerCache::lookup(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(address);
    if (it == answers_.end()) return std::nullopt;
    // A copy is returned, so the entry may be replaced or cleared right after this call without
    // affecting the caller.
    return it->second;
}

void PixwellFetchURLOperation::AnswerCache::store(const std::string& address, const std::string& text) {
    std::lock_guard lock(mutex_);
    // A second store for the same address replaces the first answer.
    answers_[address] = text;
}

void PixwellFetchURLOperation::AnswerCache::clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
}

PixwellFetchURLOperation::PixwellFetchURLOperation(platform::HttpRequestSpec request, Completed completed,
                                                   Cancelled cancelled, std::shared_ptr<AnswerCache> cache)
    : request_(std::move(request)),
      cache_(std::move(cache)),
      completed_(std::move(completed)),
      cancelled_(std::move(cancelled)) {}

void PixwellFetchURLOperation::main() {
    // A cached answer completes the step before any request is sent; no exchange is kept, so a
    // cancel has nothing to stop.
    if (cache_)
        if (auto cached = cache_->lookup(request_.url)) {
            complete(*cached, std::nullopt);
            return;
        }
    std::weak_ptr<PixwellFetchURLOperation> weak =
        std::static_pointer_cast<PixwellFetchURLOperation>(shared_from_this());
    // The weak reference lets an operation that has been dropped ignore a late answer.
    auto exchange = platform::HttpClient::shared()->send(request_, [weak](platform::HttpResult result) {
        if (auto self = weak.lock()) self->received(result);
    });
    std::lock_guard lock(mutex_);
    exchange_ = exchange;
}

void PixwellFetchURLOperation::received(const platform::HttpResult& result) {
    if (isCancelled() || isFinished()) return;
    if (result.error) {
        complete(std::nullopt, platform::Error{result.error->domain, result.error->code, result.error->description});
        return;
    }
    const auto& response = *result.response;
    if (response.status >= 400) {
        complete(std::nullopt, platform::Error{platform::kURLErrorDomain, response.status, "HTTP " + std::to_string(response.status)});
        return;
    }
    // Bytes that are not valid UTF-8 cannot be an address, so they fail with the fetch-failed text
    // and code 0 in the downloader's domain.
    if (!platform::isValidUtf8(response.body)) {
        complete(std::nullopt, platform::Error{PixwellDownloader::kErrorDomain, 0, kFetchFailedText});
        return;
    }
    // Only an answer that resolves is kept: an odd one (a 2xx error page, a
    // passing fault of the service) must not stand for the whole run.
    if (cache_ && response.status >= 200 && response.status < 300 && platform::webaddress::isWeb(response.body))
        cache_->store(request_.url, response.body);
    // Any status below 400 completes with the body, including a 3xx or a text that is no address;
    // only the cache is limited to 2xx web addresses.
    complete(response.body, std::nullopt);
}

void PixwellFetchURLOperation::complete(std::optional<std::string> text, std::optional<platform::Error> error) {
    Completed completed;
    {
        std::lock_guard lock(mutex_);
        // The completion is copied rather than moved; dropCallbacks clears it after the call.
        completed = completed_;
    }
    // The waiting download is re-pointed before this step counts as finished.
    if (completed) completed(std::move(text), std::move(error), true);
    dropCallbacks();
    finish();
}

void PixwellFetchURLOperation::cancel() {
    if (isFinished()) return;
    bool running = isExecuting();
    PixwellOperation::cancel();
    if (!running) return;  // the queue finishes it when it comes to start it
    std::shared_ptr<platform::HttpRequest> exchange;
    Cancelled cancelled;
    {
        std::lock_guard lock(mutex_);
        exchange = exchange_;
        cancelled = cancelled_;
    }
    if (exchange) exchange->cancel();
    if (cancelled) cancelled();
    // The completion is dropped without being run, so nothing follows the cancel.
    dropCallbacks();
    finish();
}

void PixwellFetchURLOperation::dropCallbacks() {
    // Clearing them releases whatever the callbacks captured once the step ends.
    std::lock_guard lock(mutex_);
    completed_ = nullptr;
    cancelled_ = nullptr;
    exchange_.reset();
}
