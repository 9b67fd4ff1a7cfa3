#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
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

// The PNG with its image data's zlib header naming a window of 256 bytes
// while the data refers back as far as deflate's 32 KiB: as some encoders
// write them. Rows that repeat every few rows, as colour(x, y) of
// repeatingRows gives, make the data refer back further than 256 bytes.
inline std::string namingASmallerWindow(const std::string& png) {
    const auto crc32Of = [](const std::string& bytes) {
        std::uint32_t crc = 0xffffffffu;
        for (unsigned char c : bytes) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const std::size_t type = png.find("IDAT");
    if (type == std::string::npos || type < 4 || type + 6 > png.size()) return png;
    const std::size_t length = (std::size_t(std::uint8_t(png[type - 4])) << 24) |
                               (std::size_t(std::uint8_t(png[type - 3])) << 16) |
                               (std::size_t(std::uint8_t(png[type - 2])) << 8) | std::uint8_t(png[type - 1]);
    if (type + 4 + length + 4 > png.size()) return png;
    std::string out = png;
    // Deflate (8) with a window of 2^(0 + 8) bytes; the level bits kept,
    // the check bits made anew.
    const unsigned cmf = 0x08;
    unsigned flg = std::uint8_t(out[type + 5]) & 0xc0;
    flg += 31 - (cmf * 256 + flg) % 31;
    out[type + 4] = char(cmf);
    out[type + 5] = char(flg);
    const std::uint32_t crc = crc32Of(out.substr(type, 4 + length));
    for (int i = 0; i < 4; ++i) out[type + 4 + length + i] = char(crc >> (24 - 8 * i));
    return out;
}

// A colour for pngOfKind whose rows repeat every three rows, each row
// varied along its width: the rows three back are the nearest alike.
inline Rgba repeatingRows(int x, int y) {
    const unsigned p = unsigned(y % 3);
    return {(unsigned(x) * 7 + p * 50) & 0xffu, (unsigned(x) * 13 + p * 90) & 0xffu, (unsigned(x) * 29 + p * 130) & 0xffu,
            255};
}

}  // namespace testsupport
