#include "platform/ui/GifDecoder.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ImageRedraw.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"
#include "support/HeapPeakSampler.h"

using namespace platform;
namespace pictures = standin::hostilepictures;

namespace {

constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;

// The RGBA of the pixel at (x, y).
std::array<int, 4> pixelAt(GdkPixbuf* pixbuf, int x, int y) {
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + std::size_t(y) * gdk_pixbuf_get_rowstride(pixbuf) +
                      std::size_t(x) * gdk_pixbuf_get_n_channels(pixbuf);
    return {p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 255};
}

std::array<int, 4> opaque(std::uint32_t rgb) { return {int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff), 255}; }
constexpr std::array<int, 4> kClear{0, 0, 0, 0};

// A frame of width × height whose every row is colour index (row % 3).
pictures::GifFrame stripes(int left, int top, int width, int height) {
    pictures::GifFrame frame{left, top, width, height, {}, false, -1};
    for (int y = 0; y < height; ++y) frame.pixels.insert(frame.pixels.end(), std::size_t(width), std::uint8_t(y % 3));
    return frame;
}

}  // namespace

// The picture is the first frame at its place on the screen: around it
// transparent, past the screen's edges cut, its transparent index clear,
// an interlaced frame's rows where they belong; later frames are not read.
TEST(GifDecoderTest, TheFirstFrameIsDrawnAtItsPlaceOnTheScreen) {
    pictures::GifFrame first = stripes(2, 1, 6, 6);  // reaches 2 columns and 1 row past the screen
    first.pixels[std::size_t(1) * 6 + 0] = 3;           // (0, 1) of the frame: the transparent index
    first.transparent = 3;
    pictures::GifFrame interlaced = first;
    interlaced.interlaced = true;
    const pictures::GifFrame second = stripes(0, 0, 6, 6);
    for (const auto& frame : {first, interlaced}) {
        SCOPED_TRACE(frame.interlaced ? "interlaced" : "rows in order");
        const std::string bytes = pictures::gif(6, 6, {kRed, kGreen, kBlue, kWhite}, {frame, second});
        ASSERT_EQ(readGifScreen(bytes)->width, 6);
        const GifDecoded gif = decodeGif(bytes);
        ASSERT_EQ(gif.fault, GifDecoded::Fault::None);
        ASSERT_TRUE(gif.pixbuf);
        EXPECT_EQ(gdk_pixbuf_get_width(gif.pixbuf), 6);
        EXPECT_EQ(gdk_pixbuf_get_height(gif.pixbuf), 6);
        EXPECT_EQ(pixelAt(gif.pixbuf, 0, 0), kClear) << "left of the frame";
        EXPECT_EQ(pixelAt(gif.pixbuf, 1, 3), kClear) << "left of the frame";
        EXPECT_EQ(pixelAt(gif.pixbuf, 4, 0), kClear) << "above the frame";
        EXPECT_EQ(pixelAt(gif.pixbuf, 2, 1), opaque(kRed)) << "the frame's first row";
        EXPECT_EQ(pixelAt(gif.pixbuf, 2, 2), kClear) << "its transparent pixel";
        EXPECT_EQ(pixelAt(gif.pixbuf, 3, 2), opaque(kGreen));
        EXPECT_EQ(pixelAt(gif.pixbuf, 5, 3), opaque(kBlue));
        EXPECT_EQ(pixelAt(gif.pixbuf, 5, 5), opaque(kGreen)) << "the frame's fifth row, at the screen's last";
        g_object_unref(gif.pixbuf);
    }
}

// Each frame is judged by its own descriptor before any of its raster is
// read: a 35-byte GIF whose 2 × 3 screen holds a frame of 20 000 × 20 000
// is refused without its pixels ever existing, while a frame larger than
// its screen but within the budget is decoded row by row into the screen.
TEST(GifDecoderTest, AFrameIsJudgedByItsOwnDescriptorBeforeItsPixelsExist) {
    const struct {
        const char* name;
        std::string bytes;
        GifDecoded::Fault fault;
    } cases[] = {
        {"a frame of 400 M pixels on a 2 x 3 screen", pictures::gifFrameLargerThanScreen(20000, 20000),
         GifDecoded::Fault::TooManyPixels},
        {"the same frame really filled", pictures::gifFilledFrame(20000, 20000), GifDecoded::Fault::TooManyPixels},
        {"a frame one pixel past the budget", pictures::gifFrameLargerThanScreen(4001, 4000),
         GifDecoded::Fault::TooManyPixels},
        {"a screen past the budget", pictures::gif(4001, 4000, {kWhite}, {stripes(0, 0, 1, 1)}),
         GifDecoded::Fault::TooManyPixels},
        {"a filled frame within the budget", pictures::gifFilledFrame(4000, 4000), GifDecoded::Fault::None},
        {"a frame whose rows stop short", pictures::gifFrameLargerThanScreen(300, 300), GifDecoded::Fault::Unreadable},
    };
    ASSERT_EQ(cases[0].bytes.size(), 35u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::HeapPeakSampler heap;
        const GifDecoded gif = decodeGif(c.bytes);
        heap.stop();
        EXPECT_EQ(gif.fault, c.fault);
        EXPECT_EQ(gif.pixbuf != nullptr, c.fault == GifDecoded::Fault::None);
        // One row of the frame and the screen's pixels, never the frame's.
        EXPECT_LT(heap.bytes(), 2u << 20) << "heap at its peak";
        std::printf("[ figures ] %s: %zu bytes, peak heap %zu bytes\n", c.name, c.bytes.size(), heap.bytes());
        if (gif.pixbuf) {
            EXPECT_EQ(gdk_pixbuf_get_width(gif.pixbuf), gif.screen.width);
            EXPECT_EQ(gdk_pixbuf_get_height(gif.pixbuf), gif.screen.height);
            EXPECT_EQ(pixelAt(gif.pixbuf, 1, 2), opaque(0x000000));
            g_object_unref(gif.pixbuf);
        }
    }
    // The same through the decode every picture from outside takes.
    EXPECT_EQ(decodePictureWithinBudget(pictures::gifFrameLargerThanScreen(20000, 20000)), nullptr);
}

// A screen larger than the decode budget is sampled down, keeping its
// shape, and the decode stops between rows when nobody waits.
TEST(GifDecoderTest, ALargeScreenIsDecodedSmallerAndStopsWhenNobodyWaits) {
    pictures::GifFrame left{0, 0, 1500, 3000, {}, false, -1};
    const std::string bytes = pictures::gif(3000, 3000, {kRed, kBlue}, {left});
    const GifDecoded gif = decodeGif(bytes, GifLimits{kMaxPicturePixels, 1'000'000});
    ASSERT_TRUE(gif.pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(gif.pixbuf), 1000);
    EXPECT_EQ(gdk_pixbuf_get_height(gif.pixbuf), 1000);
    EXPECT_EQ(pixelAt(gif.pixbuf, 10, 500), opaque(kRed));
    EXPECT_EQ(pixelAt(gif.pixbuf, 990, 500), kClear) << "right of the frame";
    g_object_unref(gif.pixbuf);

    int asked = 0;
    const GifDecoded stopped = decodeGif(bytes, {}, [&asked] { return ++asked > 3; });
    EXPECT_EQ(stopped.fault, GifDecoded::Fault::Stopped);
    EXPECT_EQ(stopped.pixbuf, nullptr);
}

// An animated GIF as sites and phones send them: a loop extension, a
// comment and an editor's XMP packet before the first frame, then
// hundreds of frames. Its first frame is the picture on every path, and
// the frames after it are never read.
TEST(GifDecoderTest, AnAnimatedGifOfHundredsOfFramesShowsItsFirstOnEveryPath) {
    constexpr int kWidth = 480, kHeight = 270, kFrames = 400;
    std::vector<pictures::GifFrame> frames{stripes(0, 0, kWidth, kHeight)};
    for (int i = 1; i < kFrames; ++i) frames.push_back(pictures::GifFrame{0, 0, kWidth, kHeight, {}, false, -1});
    std::string bytes = pictures::gif(kWidth, kHeight, {kRed, kGreen, kBlue, kWhite}, frames);
    // After the screen (13 bytes) and its palette of four colours.
    const auto subBlocks = [](const std::string& data) {
        std::string out;
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::string piece = data.substr(at, 255);
            out += char(piece.size()) + piece;
        }
        return out + '\0';
    };
    const std::string loop = std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const std::string comment = "\x21\xfe" + subBlocks("Made with a phone");
    const std::string xmp = std::string("\x21\xff\x0bXMP DataXMP", 14) + subBlocks(std::string(40'000, 'x'));
    bytes.insert(13 + 12, loop + comment + xmp);
    ASSERT_GT(bytes.size(), 100'000u);

    const GifDecoded gif = decodeGif(bytes);
    ASSERT_EQ(gif.fault, GifDecoded::Fault::None);
    ASSERT_TRUE(gif.pixbuf);
    EXPECT_EQ(pixelAt(gif.pixbuf, 100, 0), opaque(kRed));
    EXPECT_EQ(pixelAt(gif.pixbuf, 100, 1), opaque(kGreen)) << "the first frame, not a later one";
    EXPECT_EQ(pixelAt(gif.pixbuf, 479, 269), opaque(kBlue));
    g_object_unref(gif.pixbuf);
    GdkPixbuf* budgeted = decodePictureWithinBudget(bytes);
    ASSERT_TRUE(budgeted) << "a service picture's decode";
    EXPECT_EQ(pixelAt(budgeted, 100, 2), opaque(kBlue));
    g_object_unref(budgeted);
    EXPECT_TRUE(redrawSquarePng(bytes, 100).png) << "the picked photo";
}
