#pragma once

#include <memory>

#include "platform/ui/Geometry.h"

namespace platform {

class View;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger on the screen as the window reports it. Positions are in the
// window's space; locationIn converts them into any view's space.
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point windowLocation;
    Point previousWindowLocation;
    Point startWindowLocation;
    int tapCount = 1;          // quick successive taps at one place count up
    double timestamp = 0;      // seconds on the run loop's clock
    double startTimestamp = 0;
    std::weak_ptr<View> view;  // the view hit when the touch began

    Point locationIn(const View* view) const;
    Point previousLocationIn(const View* view) const;
};

}  // namespace platform
