// A PNG read row by row into a smaller picture: any bytes give a picture of
// the size asked for or none, never a crash, whatever libpng makes of them.
//
// What it builds: the smaller picture (4 bytes a pixel asked for) and one
// row of the source at a time, never the whole source: under the source's
// budget of pixels whatever the input, and the heap the same plus libpng's
// state and the input's copy.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/PngRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::TimeBudget budget("png rows", std::chrono::milliseconds(2000));
    fuzzsupport::HeapPeak heap;
    const auto bytes = fuzzsupport::bytesOf(data, size);
    const auto header = platform::readPictureHeader(bytes);
    // Small pictures keep each run fast; the rows are read alike at any size.
    constexpr std::uint64_t kBudget = 1 << 16;
    if (!header || !platform::withinPixelBudget(*header, kBudget)) return 0;
    const int width = std::max(1, header->width / 2), height = std::max(1, header->height / 3);
    std::size_t built = 0;
    if (cairo_surface_t* picture = platform::decodePngScaled(bytes, width, height)) {
        if (cairo_image_surface_get_width(picture) != width || cairo_image_surface_get_height(picture) != height)
            std::abort();
        built = std::size_t(cairo_image_surface_get_stride(picture)) * std::size_t(height);
        cairo_surface_destroy(picture);
    }
    // A row of the source is at most its width of 8-byte pixels (16-bit RGBA).
    const std::size_t row = std::size_t(header->width) * 8;
    fuzzsupport::expectBuiltWithin("png rows picture bytes", size, built, 0, 4 * kBudget);
    if (fuzzsupport::warmedUp("png rows"))
        fuzzsupport::expectBuiltWithin("png rows heap", size, heap.bytes(), 8, 4 * kBudget + 4 * row + 1024 * 1024);
    return 0;
}
