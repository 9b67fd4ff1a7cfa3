#pragma once

#include <chrono>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/render/FrameCheck.h"
#include "platform/render/PartialFrames.h"

namespace platform {

class Window;

// The frame check where no window draws frames (a headless run, a screen's
// test): follows the main run loop's turns and draws the key window's frames
// as a window would, repainting only what changed, each checked against a
// whole render. A frame after turns that ran work or moved the clock, at
// most one per 1/60 s of the loop's clock and of real time (as a window's
// pace). Every frame looks at the whole tree: a test or a script changes it
// between turns, where no loop sees it.
class LoopFrameCheck {
public:
    LoopFrameCheck();
    ~LoopFrameCheck();
    LoopFrameCheck(const LoopFrameCheck&) = delete;
    LoopFrameCheck& operator=(const LoopFrameCheck&) = delete;

    const FrameCheck& check() const { return check_; }
    long frames() const { return frame_; }

private:
    void turned(bool ranWork);

    std::weak_ptr<Window> window_;
    std::unique_ptr<PartialFrames> frames_;
    FrameCheck check_;
    TimePoint lastClock_{};
    std::chrono::steady_clock::time_point lastReal_{};
    bool pending_ = true;
    bool drawing_ = false;
    long frame_ = 0;
};

}  // namespace platform
