#pragma once

#include "platform/ui/Window.h"

// One finger on a window, in window points, as the controls' tests touch them.
namespace fingertouches {

inline void tap(platform::Window& window, platform::Point p) {
    window.touchDown(p);
    window.touchUp(p);
}

// A drag in small steps, so gestures see a movement rather than a jump.
inline void drag(platform::Window& window, platform::Point from, platform::Point to, int steps = 10) {
    window.touchDown(from);
    for (int i = 1; i <= steps; ++i)
        window.touchMove({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    window.touchUp(to);
}

}  // namespace fingertouches
