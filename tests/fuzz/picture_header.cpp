// The picture header check: any bytes give a size or none, never a crash,
// and what the budgeted decode hands back always fits the budget and the
// header read before it.
//
// What it builds: a picture's pixels depend on its header, not on its
// bytes (a few hundred bytes of PNG or JPEG may name any size), so the
// bound is the pixel budget: at most 4 bytes a pixel of the budget, whatever
// the input; the heap is that, the loader's own state (a JPEG's coefficients
// for each of its components, its lines) and the input's copy.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/PictureHeader.h"

namespace {
// A small budget keeps each run fast; the bound is the same code at any size.
constexpr std::uint64_t kBudget = 4096;

std::size_t decodedBytes(std::string_view bytes) {
    auto header = platform::readPictureHeader(bytes);
    if (header && (header->width <= 0 || header->height <= 0)) std::abort();
    std::size_t built = 0;
    if (GdkPixbuf* pixbuf = platform::decodePictureWithinBudget(bytes, kBudget)) {
        const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
        if (!header || std::uint64_t(width) * std::uint64_t(height) > kBudget) std::abort();
        if (width != header->width || height != header->height) std::abort();
        built = std::size_t(width) * std::size_t(height) * 4;
        g_object_unref(pixbuf);
    }
    return built;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("picture header")) {
        // Loads the loaders' modules once.
        for (const char* magic : {"\x89PNG\r\n\x1a\n", "\xff\xd8\xff", "GIF89a"}) decodedBytes(magic);
    }
    fuzzsupport::TimeBudget budget("picture header", std::chrono::milliseconds(2000));
    fuzzsupport::HeapPeak heap;
    fuzzsupport::expectBuiltWithin("decoded picture bytes", size, decodedBytes(fuzzsupport::bytesOf(data, size)), 0,
                                   4 * kBudget);
    fuzzsupport::expectBuiltWithin("picture decode heap", size, heap.bytes(), 8, 1024 * 1024);
    return 0;
}
