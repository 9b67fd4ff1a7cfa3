#pragma once

#include <png.h>

#include <csetjmp>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct Rgba {
    unsigned red, green, blue, alpha;  // 0-255
};

inline void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A PNG of the given kind whose pixel (x, y) is colour(x, y); gray kinds
// take the red, 16-bit ones repeat each byte.
inline std::string pngOfKind(int width, int height, int colorType, int bitDepth, const std::function<Rgba(int, int)>& colour,
                  bool interlaced = false) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "";
    }
    png_set_write_fn(png, &out, appendPngBytes, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const bool gray = !(colorType & PNG_COLOR_MASK_COLOR);
    const bool alpha = colorType & PNG_COLOR_MASK_ALPHA;
    const int channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
    const int bytesPerChannel = bitDepth / 8;
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(width * channels * bytesPerChannel));
    for (int y = 0; y < height; ++y) {
        png_byte* at = rows[y].data();
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            std::vector<unsigned> values = gray ? std::vector<unsigned>{c.red} : std::vector<unsigned>{c.red, c.green, c.blue};
            if (alpha) values.push_back(c.alpha);
            for (unsigned v : values)
                for (int b = 0; b < bytesPerChannel; ++b) *at++ = png_byte(v);
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace testsupport
