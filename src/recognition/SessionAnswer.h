#pragma once

#include <mutex>
#include <optional>
#include <string>

// The answer of one recognition session. The long-poll and the command
// exchanges may each bring one, from different threads and in either order;
// the first one offered is the session's answer and no later one replaces it.
class SessionAnswer {
public:
    // True when this answer became the session's answer. An absent answer
    // (a failed or cancelled exchange) is never taken.
    bool offer(std::optional<std::string> answer) {
        if (!answer) return false;
        std::lock_guard guard(mutex_);
        if (answer_) return false;
        answer_ = std::move(answer);
        return true;
    }
    std::optional<std::string> get() const {
        std::lock_guard guard(mutex_);
        return answer_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> answer_;
};
