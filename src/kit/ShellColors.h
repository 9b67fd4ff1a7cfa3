#pragma once

#include "platform/ui/Geometry.h"

// Colours of every screen's drawing, given as the designers did: 0-255 channels.
inline platform::Color rgb(int red, int green, int blue, double alpha = 1) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}
