// The picture header check: any bytes give a size or none, never a crash,
// and what the budgeted decode hands back always fits the budget and the
// header read before it.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/PictureHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = fuzzsupport::bytesOf(data, size);
    auto header = platform::readPictureHeader(bytes);
    if (header && (header->width <= 0 || header->height <= 0)) std::abort();
    // A small budget keeps each run fast; the bound is the same code at any size.
    constexpr std::uint64_t kBudget = 4096;
    if (GdkPixbuf* pixbuf = platform::decodePictureWithinBudget(bytes, kBudget)) {
        const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
        if (!header || std::uint64_t(width) * std::uint64_t(height) > kBudget) std::abort();
        if (width != header->width || height != header->height) std::abort();
        g_object_unref(pixbuf);
    }
    return 0;
}
