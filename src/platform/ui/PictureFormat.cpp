/*
 * Tells a picture's format by its leading bytes alone. PNG is matched by its eight-byte signature
 * here, and JPEG and GIF by their own tests.
 */
#include "platform/ui/PictureFormat.h"

#include "platform/ui/GifDecoder.h"
#include "platform/ui/JpegScans.h"

namespace platform {

PictureFormat pictureFormat(std::string_view bytes) {
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
    if (isJpeg(bytes)) return PictureFormat::Jpeg;
    if (isGif(bytes)) return PictureFormat::Gif;
    return PictureFormat::Other;
}

}  // namespace platform
