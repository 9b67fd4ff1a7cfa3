#pragma once

// Pictures of one colour, as the services and the device library hand them
// over, written by gdk-pixbuf for the tests and the benchmarks, and what a
// PNG the program wrote shows when decoded.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

// The bytes of `pixbuf` saved in the format named by `type` ("png", "jpeg",
// "bmp"); lets go of the pixbuf.
inline std::string savedPicture(GdkPixbuf* pixbuf, const char* type) {
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// The bytes of a picture of width × height pixels of one colour (RGBA as
// 0xRRGGBBAA) in the format named by `type`; with `alpha` false the pixels
// have no alpha channel, as a photo has none.
inline std::string pictureOf(const char* type, int width, int height, guint32 rgba, bool alpha) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    return savedPicture(pixbuf, type);
}

// A PNG with an alpha channel, of one colour.
inline std::string pngOf(int width, int height, guint32 rgba) { return pictureOf("png", width, height, rgba, true); }

// A small valid PNG whose header is rewritten to claim width × height
// pixels: a receiver that trusts the header sees a picture of that size.
inline std::string pngClaimingSize(std::uint32_t width, std::uint32_t height) {
    const auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xffffffffu;
        for (unsigned char c : bytes) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto bigEndian = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string png = pngOf(4, 4, 0xffffffff);
    const std::string ihdr = "IHDR" + bigEndian(width) + bigEndian(height) + png.substr(24, 5);
    return png.substr(0, 12) + ihdr + bigEndian(crc32(ihdr)) + png.substr(33);
}

// A small valid JPEG whose frame header (baseline SOF0) is rewritten to claim
// width × height pixels (each at most 65535).
inline std::string jpegClaimingSize(std::uint16_t width, std::uint16_t height) {
    std::string jpeg = pictureOf("jpeg", 8, 8, 0x808080ff, false);
    const auto frame = jpeg.find("\xff\xc0");
    if (frame == std::string::npos || frame + 9 > jpeg.size()) return jpeg;
    jpeg[frame + 5] = char(height >> 8), jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8), jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

// What a decoded PNG shows: its size and the colour of one pixel.
struct DecodedPng {
    int width = 0, height = 0;
    unsigned red = 0, green = 0, blue = 0;
};

// Decodes PNG bytes, reading the pixel at (x, y), its middle when not given;
// nothing when they are not a readable PNG.
inline std::optional<DecodedPng> decodePng(const std::string& bytes, int x = -1, int y = -1) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return std::nullopt;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<DecodedPng> decoded;
    if (pixbuf) {
        DecodedPng d;
        d.width = gdk_pixbuf_get_width(pixbuf);
        d.height = gdk_pixbuf_get_height(pixbuf);
        const int atX = x < 0 ? d.width / 2 : std::min(x, d.width - 1);
        const int atY = y < 0 ? d.height / 2 : std::min(y, d.height - 1);
        const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + atY * gdk_pixbuf_get_rowstride(pixbuf) +
                          atX * gdk_pixbuf_get_n_channels(pixbuf);
        d.red = p[0], d.green = p[1], d.blue = p[2];
        decoded = d;
    }
    g_object_unref(loader);
    return decoded;
}

}  // namespace testsupport
