/*
 * Makes a solid-colour image the size of a frame, with each side raised to at least one point.
 */
#include "common/ImageUtils.h"

#include <algorithm>

std::shared_ptr<platform::Image> ImageUtils::imageWithColor(platform::Color color, platform::Rect frame) {
    platform::Size size{std::max(1.0, frame.width()), std::max(1.0, frame.height())};
    return platform::Image::solid(size, color);
}
