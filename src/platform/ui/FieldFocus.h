#pragma once

#include "platform/ui/Window.h"

namespace platform {

// Moves the focus from field to field with the keyboard, as a desktop's Tab
// and Shift+Tab do: to the next (or previous) field of the screen in front,
// in reading order (top to bottom, then left to right), round from the last
// to the first. A field counts when a tap at its centre would reach it (so
// a field on a covered screen, hidden or scrolled out of the window does
// not) and it can take the focus now; the field gets it as a tap gives it.
// Answers whether a field took the focus.
bool moveFocusToNextField(Window& window, bool backwards = false);

}  // namespace platform
