#pragma once

#include "platform/ui/Geometry.h"

namespace platform {

class Window;

// A desktop user's mouse wheel (or two-finger touchpad swipe): it moves the
// nearest scroll view under the pointer that can move that way, by `delta`
// points of content (positive: towards the content's end), and stops at the
// content's edges. Answers whether anything moved.
bool scrollByWheel(Window& window, Point at, Point delta);

}  // namespace platform
