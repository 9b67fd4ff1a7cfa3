/*
 * Answers user-info requests from a per-platformType table filled by setAnswer, and records every
 * request with its options. Types without an entry get kNotAvailableCode and an error text. The
 * answer is always posted to the main queue, never given on the caller's stack.
 */
#include "platform/services/SocialAuthService.h"

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

SocialAuthService& SocialAuthService::shared() {
    static SocialAuthService instance;
    return instance;
}

void SocialAuthService::getUserInfo(int platformType, const Options& options, std::function<void(const Result&)> done) {
    Result result;
    {
        std::lock_guard guard(mutex_);
        requests_.push_back({platformType, options});
        auto found = answers_.find(platformType);
        if (found != answers_.end()) {
            // Copied, so a later setAnswer does not change an answer already being delivered.
            result = found->second;
        } else {
            result.errorCode = kNotAvailableCode;
            result.errorDescription = "This network cannot be reached from this device.";
        }
    }
    // Posted after the lock is released; a null done is tolerated.
    DispatchQueue::main()->async([done = std::move(done), result] {
        if (done) done(result);
    });
}

void SocialAuthService::setAnswer(int platformType, Result result) {
    std::lock_guard guard(mutex_);
    answers_[platformType] = std::move(result);
}

std::vector<SocialAuthService::Request> SocialAuthService::requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
}

void SocialAuthService::reset() {
    std::lock_guard guard(mutex_);
    answers_.clear();
    requests_.clear();
}

}  // namespace platform
