#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/HttpClient.h"

// One HTTP exchange of a recognition session, run to its end on the thread
// that calls start(). cancel() may come from any thread at any time; a
// cancelled exchange returns from start() promptly and never calls its block.
// The request's time-out runs on the run loop's clock, so every exchange ends.
class HttpZorvekOperation {
public:
    // The body text (nullopt on failure) and the HTTP status (0 on failure).
    using CompleteBlock = std::function<void(std::optional<std::string> body, int statusCode)>;
    // The status given with no body when the answer was longer than the
    // request's bound: it was refused unread, which no transport failure is.
    static constexpr int kStatusAnswerTooLarge = -1;

    HttpZorvekOperation(platform::HttpRequestSpec request, CompleteBlock completeBlock);
    static std::shared_ptr<HttpZorvekOperation> make(platform::HttpRequestSpec request, CompleteBlock block) {
        return std::make_shared<HttpZorvekOperation>(std::move(request), std::move(block));
    }

    void start();
    // start() runs the exchange on the calling thread, so once it has
    // returned the operation is finished; from another thread this waits.
    void waitUntilFinished();
    void cancel();

    bool isConcurrent() const { return true; }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }
    bool isCancelled() const { return cancelled_.load(); }
    int statusCode() const { return statusCode_.load(); }

private:
    void finish();

    platform::HttpRequestSpec request_;
    CompleteBlock completedBlock_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> statusCode_{0};
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
};
