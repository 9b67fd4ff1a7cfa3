#pragma once

#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

// Small image helpers of the application.
class ImageUtils {
public:
    // An image the size of frame, filled with color (the pressed-state image
    // of flat buttons). Callers give the origin (0, 0), so the whole image is
    // filled; an empty frame gives a 1 x 1 image rather than none.
    static std::shared_ptr<platform::Image> imageWithColor(platform::Color color, platform::Rect frame);
};
