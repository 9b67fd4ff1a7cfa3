#pragma once

#include <string_view>

namespace platform {

// The orientation (1-8) an Exif segment's first directory gives, the body of
// an APP1 marker beginning "Exif\0\0"; 0 when it names none or is damaged.
int exifOrientation(std::string_view app1);

}  // namespace platform
