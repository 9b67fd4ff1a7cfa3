#include "recognition/HttpZorvekOperation.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlExchange.h"
#include "platform/net/TransportErrors.h"

namespace {

platform::HttpError stoppedError(long code) { return platform::transportError(code, ""); }

}  // namespace

HttpZorvekOperation::HttpZorvekOperation(platform::HttpRequestSpec request, CompleteBlock completeBlock)
    : request_(std::move(request)), completedBlock_(std::move(completeBlock)) {}

void HttpZorvekOperation::start() {
    {
        std::lock_guard guard(mutex_);
        if (finished_.load() || executing_.load()) return;
        if (cancelled_.load()) {
            completedBlock_ = nullptr;
            finish();
            return;
        }
        executing_.store(true);
    }

    // The deadline is taken when the exchange starts, on the run loop's clock,
    // so tests move a manual clock past it instead of waiting.
    std::optional<platform::TimePoint> deadline;
    if (request_.timeout > platform::Duration::zero())
        deadline = platform::RunLoop::main().now() + request_.timeout;
    platform::StopCheck shouldStop = [this, deadline]() -> std::optional<platform::HttpError> {
        if (cancelled_.load()) return stoppedError(platform::kURLErrorCancelled);
        if (deadline && platform::RunLoop::main().now() >= *deadline)
            return stoppedError(platform::kURLErrorTimedOut);
        return std::nullopt;
    };
    platform::HttpResult result = platform::performExchange(request_, shouldStop);

    CompleteBlock block;
    {
        std::lock_guard guard(mutex_);
        // A cancel that lands at any point before delivery wins: whoever
        // cancelled no longer expects the answer.
        if (!cancelled_.load()) block = std::move(completedBlock_);
        completedBlock_ = nullptr;
    }
    if (block) {
        if (result.response) {
            statusCode_.store(static_cast<int>(result.response->status));
            block(std::move(result.response->body), static_cast<int>(result.response->status));
        } else if (result.error && result.error->code == platform::kURLErrorDataLengthExceedsMaximum) {
            block(std::nullopt, kStatusAnswerTooLarge);
        } else {
            block(std::nullopt, 0);
        }
    }
    std::lock_guard guard(mutex_);
    finish();
}

void HttpZorvekOperation::finish() {
    executing_.store(false);
    finished_.store(true);
    finishedChanged_.notify_all();
}

void HttpZorvekOperation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_.load() || !executing_.load(); });
}

void HttpZorvekOperation::cancel() {
    std::lock_guard guard(mutex_);
    if (finished_.load()) return;
    // The exchange notices the flag within a few milliseconds on its own
    // thread and returns without delivering.
    cancelled_.store(true);
    if (!executing_.load()) completedBlock_ = nullptr;
}
