#pragma once

#include <cairo.h>

#include <cstdlib>
#include <string>

// Helpers for the drawing tests: a surface as PNG bytes, and how far two
// surfaces of one size are apart.
namespace surfacepixels {

inline std::string pngBytes(cairo_surface_t* surface) {
    std::string bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* out, const unsigned char* data, unsigned int n) {
            static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    return bytes;
}

// Colour channels that differ by more than tolerance (a hair of rounding).
inline long differingChannels(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            if (std::abs(int(cairo_image_surface_get_data(a)[y * sa + x]) -
                         int(cairo_image_surface_get_data(b)[y * sb + x])) > tolerance)
                ++differing;
    return differing;
}

}  // namespace surfacepixels
