/*
 * Tests decodePngScaled, which reads a PNG row by row into a Cairo ARGB32 surface of a smaller
 * size. The tests check three things: every colour type and depth lands its colours in the right
 * half, each output pixel is the mean of the source pixels it covers, and some inputs give a null
 * surface. Those inputs are interlaced or cut-short pictures, bytes that are no PNG, and a size
 * larger than the picture or of zero. Pictures come from pngOfKind with a colour per pixel, and
 * are read back un-premultiplied and compared within 2.
 */
#include "platform/ui/PngRows.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/PngOfKind.h"

using namespace platform;

namespace {

using testsupport::Rgba;
using testsupport::pngOfKind;

// Un-premultiplied colour of a pixel of an ARGB32 surface.
Rgba pixel(cairo_surface_t* surface, int x, int y) {
    // Cairo's ARGB32 holds each pixel as a native 32-bit word, alpha in the top byte and colour
    // premultiplied by it.
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    const unsigned a = p >> 24;
    // Undoes premultiplication with rounding: red stored as 128 at alpha 128 gives (128 * 255 +
    // 64) / 128 = 255. A fully transparent pixel has no colour to recover, so it reads 0 rather
    // than dividing by zero.
    auto un = [a](unsigned v) { return a ? (v * 255 + a / 2) / a : 0; };
    return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), a};
}

// A margin of 2 covers the rounding that premultiplying and averaging bring.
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
    // The picture is 40 wide, so at half size columns 0-9 come from the left colour and 10-19 from
    // the right; the checks at 2 and 17 stay clear of the seam.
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
        const std::string png = pngOfKind(40, 20, c.colorType, c.bitDepth, halves);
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
    // From 8 x 8 down to 2 x 2 each pixel covers a 4 x 4 block, eight black and eight white, whose
    // mean is 127.5.
    cairo_surface_t* grey = decodePngScaled(pngOfKind(8, 8, PNG_COLOR_TYPE_RGBA, 8, checker), 2, 2);
    ASSERT_TRUE(grey);
    expectNear(pixel(grey, 1, 1), {128, 128, 128, 255}, "checker");
    cairo_surface_destroy(grey);
    auto holes = [](int x, int) { return x % 2 ? kRed : Rgba{0, 255, 0, 0}; };
    // Each output pixel covers two opaque red and two transparent green pixels: alpha averages to
    // about 128, and the red stays pure because the green carries no weight.
    cairo_surface_t* faded = decodePngScaled(pngOfKind(8, 8, PNG_COLOR_TYPE_RGBA, 8, holes), 4, 4);
    ASSERT_TRUE(faded);
    expectNear(pixel(faded, 0, 0), {255, 0, 0, 128}, "half transparent");
    cairo_surface_destroy(faded);
}

TEST(PngRowsTest, WhatCannotBeReadRowByRowGivesNothing) {
    auto red = [](int, int) { return kRed; };
    const std::string good = pngOfKind(40, 20, PNG_COLOR_TYPE_RGB, 8, red);
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
    } cases[] = {
        {"interlaced", pngOfKind(40, 20, PNG_COLOR_TYPE_RGB, 8, red, true), 20, 10},
        {"cut short", good.substr(0, good.size() - 30), 20, 10},
        {"no PNG", "these bytes are text", 20, 10},
        {"larger than the picture", good, 41, 20},
        {"no size", good, 0, 10},
    };
    // Every case must give null: an interlaced picture is not read by rows, 41 is wider than the
    // 40-pixel picture, and a width of 0 has no size.
    for (const auto& c : cases) {
        cairo_surface_t* surface = decodePngScaled(c.bytes, c.width, c.height);
        EXPECT_FALSE(surface) << c.name;
        if (surface) cairo_surface_destroy(surface);
    }
    // The picture's own size is the largest allowed and is read whole.
    cairo_surface_t* same = decodePngScaled(good, 40, 20);
    ASSERT_TRUE(same) << "its own size";
    expectNear(pixel(same, 39, 19), kRed, "its own size");
    cairo_surface_destroy(same);
}
