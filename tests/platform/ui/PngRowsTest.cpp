#include "platform/ui/PngRows.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Rgba {
    unsigned red, green, blue, alpha;  // 0-255
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A PNG of the given kind whose pixel (x, y) is colour(x, y); gray kinds
// take the red, 16-bit ones repeat each byte.
std::string pngOf(int width, int height, int colorType, int bitDepth, const std::function<Rgba(int, int)>& colour,
                  bool interlaced = false) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "";
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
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

// Un-premultiplied colour of a pixel of an ARGB32 surface.
Rgba pixel(cairo_surface_t* surface, int x, int y) {
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    const unsigned a = p >> 24;
    auto un = [a](unsigned v) { return a ? (v * 255 + a / 2) / a : 0; };
    return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), a};
}

void expectNear(Rgba got, Rgba want, const std::string& what) {
    EXPECT_NEAR(int(got.red), int(want.red), 2) << what;
    EXPECT_NEAR(int(got.green), int(want.green), 2) << what;
    EXPECT_NEAR(int(got.blue), int(want.blue), 2) << what;
    EXPECT_NEAR(int(got.alpha), int(want.alpha), 2) << what;
}

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

}  // namespace

TEST(PngRowsTest, EveryKindOfPngIsReadIntoItsSmallerSize) {
    // Left half one colour, right half another, at half the size each way.
    const Rgba left{200, 100, 50, 255}, right{20, 40, 220, 128};
    auto halves = [&](int x, int) { return x < 20 ? left : right; };
    struct Case {
        const char* name;
        int colorType, bitDepth;
        Rgba left, right;
    } cases[] = {
        {"rgba", PNG_COLOR_TYPE_RGBA, 8, left, right},
        {"rgba 16-bit", PNG_COLOR_TYPE_RGBA, 16, left, right},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, {200, 100, 50, 255}, {20, 40, 220, 255}},
        {"gray", PNG_COLOR_TYPE_GRAY, 8, {200, 200, 200, 255}, {20, 20, 20, 255}},
        {"gray 16-bit", PNG_COLOR_TYPE_GRAY, 16, {200, 200, 200, 255}, {20, 20, 20, 255}},
        {"gray with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 200, 200, 255}, {20, 20, 20, 128}},
    };
    for (const auto& c : cases) {
        const std::string png = pngOf(40, 20, c.colorType, c.bitDepth, halves);
        ASSERT_FALSE(png.empty()) << c.name;
        cairo_surface_t* surface = decodePngScaled(png, 20, 10);
        ASSERT_TRUE(surface) << c.name;
        EXPECT_EQ(cairo_image_surface_get_width(surface), 20);
        EXPECT_EQ(cairo_image_surface_get_height(surface), 10);
        expectNear(pixel(surface, 2, 5), c.left, std::string(c.name) + " left");
        expectNear(pixel(surface, 17, 5), c.right, std::string(c.name) + " right");
        cairo_surface_destroy(surface);
    }
}

TEST(PngRowsTest, EachPixelIsTheMeanOfThoseItCovers) {
    // Black and white squares of one pixel: a quarter of the size is grey.
    // Transparent pixels give no colour to the mean, only less alpha.
    auto checker = [](int x, int y) { return (x + y) % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; };
    cairo_surface_t* grey = decodePngScaled(pngOf(8, 8, PNG_COLOR_TYPE_RGBA, 8, checker), 2, 2);
    ASSERT_TRUE(grey);
    expectNear(pixel(grey, 1, 1), {128, 128, 128, 255}, "checker");
    cairo_surface_destroy(grey);
    auto holes = [](int x, int) { return x % 2 ? kRed : Rgba{0, 255, 0, 0}; };
    cairo_surface_t* faded = decodePngScaled(pngOf(8, 8, PNG_COLOR_TYPE_RGBA, 8, holes), 4, 4);
    ASSERT_TRUE(faded);
    expectNear(pixel(faded, 0, 0), {255, 0, 0, 128}, "half transparent");
    cairo_surface_destroy(faded);
}

TEST(PngRowsTest, WhatCannotBeReadRowByRowGivesNothing) {
    auto red = [](int, int) { return kRed; };
    const std::string good = pngOf(40, 20, PNG_COLOR_TYPE_RGB, 8, red);
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
    } cases[] = {
        {"interlaced", pngOf(40, 20, PNG_COLOR_TYPE_RGB, 8, red, true), 20, 10},
        {"cut short", good.substr(0, good.size() - 30), 20, 10},
        {"no PNG", "these bytes are text", 20, 10},
        {"larger than the picture", good, 41, 20},
        {"no size", good, 0, 10},
    };
    for (const auto& c : cases) {
        cairo_surface_t* surface = decodePngScaled(c.bytes, c.width, c.height);
        EXPECT_FALSE(surface) << c.name;
        if (surface) cairo_surface_destroy(surface);
    }
    cairo_surface_t* same = decodePngScaled(good, 40, 20);
    ASSERT_TRUE(same) << "its own size";
    expectNear(pixel(same, 39, 19), kRed, "its own size");
    cairo_surface_destroy(same);
}
