/*
 * Runs the process's single sleep countdown. start replaces any running timer with a one-second
 * repeating one, each tick decrements the remaining seconds, and reaching zero stops the timer and
 * then the player. Every change is posted as the changed notification.
 */
#include "settings/SleepCountdown.h"

#include "platform/foundation/NotificationCenter.h"
#include "player/VelmoPlayer.h"
#include "settings/SettingsServices.h"

namespace {

void announce() { platform::NotificationCenter::defaultCenter().post(SleepCountdown::kChangedNotification); }

}  // namespace

SleepCountdown& SleepCountdown::shared() {
    static SleepCountdown instance;
    return instance;
}

void SleepCountdown::start(int seconds) {
    stopTimer();
    // A start with zero or fewer seconds only stops any running countdown and announces that.
    if (seconds <= 0) {
        announce();
        return;
    }
    remaining_ = seconds;
    timer_ = platform::Timer::scheduled(1.0, /*repeats=*/true, [](const std::shared_ptr<platform::Timer>& timer) {
        SleepCountdown::shared().tick(timer);
    });
    announce();
}

void SleepCountdown::cancel() {
    // When nothing is running there is no change, so nothing is posted.
    if (!timer_ && remaining_ == 0) return;
    stopTimer();
    announce();
}

void SleepCountdown::tick(const std::shared_ptr<platform::Timer>& timer) {
    // A beat of a countdown that was replaced or cancelled changes nothing.
    if (timer != timer_ || remaining_ <= 0) return;
    // For example, start(3) announces 2 and then 1, and the third tick stops the timer and the
    // player.
    if (--remaining_ > 0) {
        announce();
        return;
    }
    stopTimer();
    announce();
    // The player seam may be empty or return null; either way the stop is skipped.
    if (auto player = SettingsServices::shared().player ? SettingsServices::shared().player() : nullptr)
        player->stop();
}

void SleepCountdown::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // Clearing remaining_ lets stale ticks and a repeated cancel see nothing running.
    remaining_ = 0;
}
