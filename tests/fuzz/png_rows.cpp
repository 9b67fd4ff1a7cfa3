// A PNG read row by row into a smaller picture: any bytes give a picture of
// the size asked for or none, never a crash, whatever libpng makes of them.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/PngRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = fuzzsupport::bytesOf(data, size);
    const auto header = platform::readPictureHeader(bytes);
    // Small pictures keep each run fast; the rows are read alike at any size.
    constexpr std::uint64_t kBudget = 1 << 16;
    if (!header || !platform::withinPixelBudget(*header, kBudget)) return 0;
    const int width = std::max(1, header->width / 2), height = std::max(1, header->height / 3);
    if (cairo_surface_t* picture = platform::decodePngScaled(bytes, width, height)) {
        if (cairo_image_surface_get_width(picture) != width || cairo_image_surface_get_height(picture) != height)
            std::abort();
        cairo_surface_destroy(picture);
    }
    return 0;
}
