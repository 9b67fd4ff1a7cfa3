// A picture from outside the way every screen gets its pixels: the header
// read when the image is made, then the decode the drawing asks for on its
// worker (PNGs larger than they are drawn read row by row, the rest through
// the budgeted loader, JPEG scans counted).
//
// What it builds: the decoded picture, 4 bytes a pixel of what is drawn,
// at most the decode budget; the picture's size comes from its header, not
// its bytes, so the bound is in pixels whatever the input. Pictures whose
// header names more than a small budget are left to fuzz_picture_header
// (the same budget code at a size each run can afford).
#include <cairo.h>

#include <chrono>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureHeader.h"

namespace {
constexpr std::uint64_t kAffordablePixels = 1 << 16;

std::size_t decode(const std::string& bytes) {
    const auto header = platform::readPictureHeader(bytes);
    if (!header || !platform::withinPixelBudget(*header, kAffordablePixels)) return 0;
    auto image = platform::Image::fromData(bytes);
    if (!image) return 0;
    cairo_surface_t* surface = platform::decodedSurface(*image);
    if (!surface) return 0;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    if (std::uint64_t(width) * std::uint64_t(height) > header->pixels()) std::abort();
    return std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(height);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("picture decode"))
        for (const char* magic : {"\x89PNG\r\n\x1a\n", "\xff\xd8\xff", "GIF89a"}) decode(magic);
    fuzzsupport::TimeBudget budget("picture decode", std::chrono::milliseconds(3000));
    fuzzsupport::HeapPeak heap;
    const std::string bytes(fuzzsupport::bytesOf(data, size));
    fuzzsupport::expectBuiltWithin("decoded picture bytes", size, decode(bytes), 0, 4 * kAffordablePixels);
    fuzzsupport::expectBuiltWithin("picture decode heap", size, heap.bytes(), 8, 12 * kAffordablePixels + 1024 * 1024);
    return 0;
}
