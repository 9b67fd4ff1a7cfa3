#pragma once

#include <string_view>

namespace platform {

// The formats whose decoding this program bounds, each by the decoder's
// own stage before pixels exist: PNG (libpng, its header judged before
// any row, its text and other chunks never inflated), JPEG (libjpeg, its
// scans counted) and GIF (giflib, each frame judged by its descriptor).
// Every other format a library could read (icons holding PNGs of any size,
// SVG filters, TIFF, BMP...) is refused, whatever the file is named.
enum class PictureFormat { Other, Png, Jpeg, Gif };

// Recognised by the bytes' own magic numbers, never by a name.
PictureFormat pictureFormat(std::string_view bytes);

}  // namespace platform
