#pragma once

#include <memory>

#include "platform/foundation/Timer.h"

// The one sleep countdown of the process. Any settings screen starts it,
// shows it and cancels it; it goes on when the screen that started it has
// left, and stops the player when it reaches zero. Each change (start, every
// second, cancel, the end) posts kChangedNotification. Main thread only.
class SleepCountdown {
public:
    static constexpr const char* kChangedNotification = "SleepCountdownChanged";

    static SleepCountdown& shared();

    // Starts a countdown of seconds (> 0), replacing any running one.
    void start(int seconds);
    void cancel();
    // Seconds left; 0 when no countdown runs.
    int remaining() const { return remaining_; }
    bool isRunning() const { return timer_ != nullptr; }

private:
    void tick(const std::shared_ptr<platform::Timer>& timer);
    void stopTimer();

    int remaining_ = 0;
    std::shared_ptr<platform::Timer> timer_;
};
