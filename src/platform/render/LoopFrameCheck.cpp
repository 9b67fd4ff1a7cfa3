/*
 * Runs the frame check on the key window from the main run loop: the constructor installs a turn
 * observer, and the destructor removes it and prints the totals. After each loop turn, a partial
 * frame is drawn at scale 2 and checked against a whole render, but only when work ran, the window
 * or its size changed, or the loop clock moved.
 */
#include "platform/render/LoopFrameCheck.h"

#include <cstdio>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewAnimations.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(16);

}  // namespace

LoopFrameCheck::LoopFrameCheck() {
    RunLoop::main().setTurnObserver([this](bool ranWork) { turned(ranWork); });
}

LoopFrameCheck::~LoopFrameCheck() {
    RunLoop::main().setTurnObserver(nullptr);
    // What was looked at, so a run that found nothing shows it looked.
    std::fprintf(stderr, "zorvek: frame check: %ld frames checked, %ld differed\n", check_.framesChecked(),
                 check_.differenceCount());
}

void LoopFrameCheck::turned(bool ranWork) {
    // A frame's layout may run the loop's hooks again.
    if (drawing_) return;
    auto window = Window::keyWindow();
    if (!window) return;
    const double scale = 2;
    // A new key window or a new window size rebuilds PartialFrames and forces a draw.
    if (window != window_.lock() || !frames_ || !(frames_->renderer().points() == window->bounds().size)) {
        window_ = window;
        frames_ = std::make_unique<PartialFrames>(window->bounds().size, scale);
        pending_ = true;
    }
    pending_ = pending_ || ranWork;
    const TimePoint clockNow = RunLoop::main().now();
    const auto realNow = std::chrono::steady_clock::now();
    const bool clockMoved = clockNow != lastClock_;
    if (!pending_ && !clockMoved) return;
    // A frame is skipped while both the loop clock and the real clock have moved less than 16 ms
    // since the last drawn frame. A fresh PartialFrames that has no frame yet is not held back by
    // this.
    if (frames_->hasFrame() && clockNow - lastClock_ < kFrameInterval && realNow - lastReal_ < kFrameInterval) return;
    drawing_ = true;
    {
        FrameInstant instant;
        frames_->draw(*window, false);
        check_.check(*window, frames_->renderer(), ++frame_);
    }
    drawing_ = false;
    pending_ = false;
    lastClock_ = clockNow;
    lastReal_ = realNow;
}

}  // namespace platform
