#pragma once

#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Geometry.h"

namespace platform {

// The on-screen keyboard stand-in: there is no keyboard to draw, but the
// screens that move bars above it get the same notifications as on the
// phone. userInfo: {"frameBegin": [x, y, w, h], "frameEnd": [x, y, w, h],
// "duration": seconds}, frames in screen points. With a hardware keyboard
// (the device fact, on by default) the notifications come as on a phone with
// one attached: the keyboard's frame stays below the bottom edge, so bars that
// follow it stay where they are.
class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* kWillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* kWillChangeFrameNotification = "KeyboardWillChangeFrameNotification";
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    // The keyboard's frame while shown: along the bottom of the screen, or
    // below it with a hardware keyboard.
    static Rect shownFrame();
    static Rect hiddenFrame();
    // Posted by text fields and text views as they gain and lose the focus.
    static void postShow();
    static void postHide();

    // Where a keyboard notification says the keyboard goes: the top edge of
    // "frameEnd" and the move's duration (kAnimationDuration when absent).
    // Nothing when "frameEnd" is not four numbers.
    struct FrameChange {
        double top = 0;
        double duration = kAnimationDuration;
    };
    static std::optional<FrameChange> frameChange(const Notification& note);
};

}  // namespace platform
