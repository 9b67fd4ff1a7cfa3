/*
 * Schedules a block on the main run loop and ties the loop's entry to a Timer. scheduled()
 * registers an entry whose closure holds the timer and stores the returned id. invalidate() and
 * the destructor cancel by that id, and an id_ of zero means no entry is left to cancel.
 */
#include "platform/foundation/Timer.h"

namespace platform {

Timer::Timer(Private, double interval, bool repeats, Block block)
    : interval_(interval), repeats_(repeats), block_(std::move(block)) {}

Timer::~Timer() {
    if (id_) RunLoop::main().cancelTimer(id_);
}

std::shared_ptr<Timer> Timer::scheduled(double intervalSeconds, bool repeats, Block block) {
    auto timer = std::make_shared<Timer>(Private{}, intervalSeconds, repeats, std::move(block));
    auto& loop = RunLoop::main();
    Duration interval = seconds(intervalSeconds);
    // A zero period is what a one-shot timer passes below, so a repeating timer of 0 s fires first
    // at the current loop time and then every millisecond.
    if (repeats && interval <= Duration::zero()) interval = std::chrono::milliseconds(1);
    // The loop's entry holds the timer strongly, as a scheduled timer is retained by its loop.
    std::shared_ptr<Timer> strong = timer;
    timer->id_ = loop.addTimer(loop.now() + seconds(intervalSeconds), repeats ? interval : Duration::zero(),
                               [strong]() {
                                   if (!strong->valid_) return;
                                   // Cleared before the block runs, so an invalidate() inside it
                                   // cancels nothing and isValid() already reads false.
                                   if (!strong->repeats_) {
                                       strong->valid_ = false;
                                       strong->id_ = 0;
                                   }
                                   auto block = strong->block_;
                                   if (block) block(strong);
                               });
    return timer;
}

void Timer::invalidate() {
    valid_ = false;
    if (id_) {
        RunLoop::main().cancelTimer(id_);
        id_ = 0;
    }
}

bool Timer::isValid() const { return valid_; }

void Timer::fire() {
    auto block = block_;
    if (block) block(shared_from_this());
}

}  // namespace platform
