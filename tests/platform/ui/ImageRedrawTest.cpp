#include "platform/ui/ImageRedraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <istream>
#include <streambuf>
#include <tuple>

#include "platform/ui/JpegScans.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"
#include "support/HeapPeakSampler.h"
#include "support/OneColourPictures.h"
#include "support/PlatformTest.h"

using namespace platform;
using testsupport::pngClaimingSize;
using testsupport::pngOf;

namespace {

TEST(ImageRedrawTest, PicturesOfAnySizeBecomeASquarePngOfTheSide) {
    for (auto [w, h] : {std::pair{300, 200}, std::pair{200, 300}, std::pair{1, 1}, std::pair{100, 100}}) {
        auto result = redrawSquarePng(pngOf(w, h, 0x3366ccff), 100);
        ASSERT_TRUE(result.png) << w << "x" << h << ": " << result.why;
        auto pixels = testsupport::decodePng(*result.png);
        ASSERT_TRUE(pixels) << w << "x" << h;
        EXPECT_EQ(pixels->width, 100);
        EXPECT_EQ(pixels->height, 100);
        EXPECT_EQ(pixels->red, 0x33u);
        EXPECT_EQ(pixels->green, 0x66u);
        EXPECT_EQ(pixels->blue, 0xccu);
    }
}

TEST(ImageRedrawTest, BytesThatAreNoReadablePictureGiveAReasonInstead) {
    const std::string good = pngOf(300, 200, 0x3366ccff);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"text", "these bytes are text"},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"claims more pixels than allowed", pngClaimingSize(60000, 60000)},
        {"claims a huge width", pngClaimingSize(0x7fffffff, 1)},
        // Each scan is a pass over the whole picture.
        {"more scans than any encoder writes", standin::hostilepictures::manyScans(64, 64, int(kMaxJpegScans) + 1)},
        {"more scans, behind a stray byte and with restart markers",
         standin::hostilepictures::withStrayByteBeforeScan(standin::hostilepictures::manyScans(64, 64, 2000, 1))},
    };
    for (const auto& c : cases) {
        auto result = redrawSquarePng(c.bytes, 100);
        EXPECT_FALSE(result.png) << c.name;
        EXPECT_FALSE(result.why.empty()) << c.name;
    }
    EXPECT_EQ(redrawSquarePng(pngClaimingSize(60000, 60000), 100).why, "the picture has too many pixels")
        << "refused from the header, before its pixels are allocated";
    EXPECT_TRUE(redrawSquarePng(standin::hostilepictures::manyScans(64, 64, int(kMaxJpegScans)), 100).png)
        << "a picture at the scan bound is redrawn";
}

// A JPEG of width x height, red on its left half and blue on its right,
// that says it is to be turned a quarter clockwise to stand upright (as a
// camera held upright writes it).
std::string turnedJpeg(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    GdkPixbuf* left = gdk_pixbuf_new_subpixbuf(pixbuf, 0, 0, width / 2, height);
    GdkPixbuf* right = gdk_pixbuf_new_subpixbuf(pixbuf, width / 2, 0, width - width / 2, height);
    gdk_pixbuf_fill(left, 0xff0000ff);
    gdk_pixbuf_fill(right, 0x0000ffff);
    g_object_unref(left);
    g_object_unref(right);
    std::string jpeg = testsupport::savedPicture(pixbuf, "jpeg");
    // An Exif segment of one entry: orientation 6.
    const std::string tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = exif.size() + 2;
    return jpeg.substr(0, 2) + "\xff\xe1" + char(length >> 8) + char(length & 0xff) + exif + jpeg.substr(2);
}

TEST(ImageRedrawTest, ACamerasLargePictureIsRedrawnUprightAndOtherFormatsKeepToTheBudget) {
    // A JPEG past the budget of the services' pictures is decoded smaller,
    // still turned upright: its left half (red) on top.
    auto turned = redrawSquarePng(turnedJpeg(8200, 2000), 100);
    ASSERT_TRUE(turned.png) << turned.why;
    for (auto [x, y, red] : {std::tuple{75, 10, true}, std::tuple{25, 90, false}}) {
        auto at = testsupport::decodePng(*turned.png, x, y);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->width, 100);
        EXPECT_NEAR(int(at->red), red ? 255 : 0, 40) << x << "," << y;
        EXPECT_NEAR(int(at->blue), red ? 0 : 255, 40) << x << "," << y;
    }
    // A PNG is decoded whole: past that budget it is refused from its header.
    auto png = redrawSquarePng(standin::hostilepictures::bomb(4100, 4000), 100);
    EXPECT_FALSE(png.png);
    EXPECT_EQ(png.fault, SquarePng::Fault::TooManyPixels);
    EXPECT_TRUE(redrawSquarePng(standin::hostilepictures::bomb(4000, 4000), 100).png);
}

// A GIF's 2 x 3 screen says nothing of its frame: a frame of 20 000 x 20 000
// is refused by its own size before any of its pixels exist, while a GIF
// within the budget becomes the photo.
TEST(ImageRedrawTest, APickedGifIsJudgedByItsFrameBeforeItsPixelsExist) {
    for (const auto& bytes : {standin::hostilepictures::gifFrameLargerThanScreen(20000, 20000),
                              standin::hostilepictures::gifFilledFrame(20000, 20000)}) {
        testsupport::HeapPeakSampler heap;
        const auto refused = redrawSquarePng(bytes, 100);
        heap.stop();
        EXPECT_FALSE(refused.png);
        EXPECT_EQ(refused.fault, SquarePng::Fault::TooManyPixels);
        EXPECT_EQ(refused.pixelLimit, (long long)kMaxPicturePixels);
        EXPECT_LT(heap.bytes(), 2u << 20);
        std::printf("[ figures ] picked GIF of %zu bytes, frame 20000 x 20000 on a 2 x 3 screen: peak heap %zu bytes\n",
                    bytes.size(), heap.bytes());
    }
    const auto fine = redrawSquarePng(
        standin::hostilepictures::gif(2, 3, {0x3366cc}, {standin::hostilepictures::GifFrame{0, 0, 2, 3, {}, false, -1}}),
        100);
    ASSERT_TRUE(fine.png) << fine.why;
    const auto pixels = testsupport::decodePng(*fine.png);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 100);
    EXPECT_EQ(pixels->blue, 0xccu);
}

// A camera's JPEG picked as the photo becomes a square of 100 pixels: it is
// decoded as small as libjpeg's reductions go while that square keeps its
// side (1/8 of 4 000 x 3 000 is 500 x 375), never at the size of a picture
// drawn on the screen.
TEST(ImageRedrawTest, APickedJpegIsDecodedNoLargerThanTheSquareDrawnFromIt) {
    const std::string jpeg = testsupport::pictureOf("jpeg", 4000, 3000, 0x3366ccff, false);
    testsupport::HeapPeakSampler heap;
    const auto photo = redrawSquarePng(jpeg, 100);
    heap.stop();
    ASSERT_TRUE(photo.png) << photo.why;
    const auto pixels = testsupport::decodePng(*photo.png);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 100);
    EXPECT_EQ(pixels->height, 100);
    EXPECT_NEAR(int(pixels->blue), 0xcc, 3);
    EXPECT_LT(heap.bytes(), 4u << 20) << "decoded larger than the square needs";
    std::printf("[ figures ] picked JPEG of 4000 x 3000 (%zu bytes): peak heap %zu bytes\n", jpeg.size(), heap.bytes());
}

// A progressive JPEG's coefficients are kept whole by libjpeg however small
// it is drawn, so a picked one is judged by what they hold at its
// components' sampling, not by its pixels: a 24 M pixel photo exported
// progressive (72 MB of them at 4:2:0, 144 MB at 4:4:4) becomes the photo
// like the same photo saved baseline, while a 50 M pixel print-ready CMYK
// picture (400 MB of them) is refused before they exist, naming the pixels
// a picture of its kind may have.
TEST(ImageRedrawTest, APickedJpegOfSeveralScansIsJudgedByWhatItsCoefficientsHold) {
    {
        const std::string cmyk =
            standin::hostilepictures::withFrameSize(standin::hostilepictures::progressiveCmyk(64, 64), 7070, 7070);
        testsupport::HeapPeakSampler heap;
        const auto refused = redrawSquarePng(cmyk, 100);
        heap.stop();
        EXPECT_FALSE(refused.png);
        EXPECT_EQ(refused.fault, SquarePng::Fault::TooManyPixels);
        EXPECT_GT(refused.pixelLimit, 30'000'000) << "the limit of a four-component picture is said";
        EXPECT_LT(refused.pixelLimit, 7070LL * 7070) << "the limit of a four-component picture is said";
        EXPECT_LT(heap.bytes(), 4u << 20) << "its coefficients were made";
    }
    for (bool fullColour : {false, true}) {
        SCOPED_TRACE(fullColour ? "4:4:4" : "4:2:0");
        const std::string photo = standin::hostilepictures::progressivePhoto(6000, 4000, fullColour);
        testsupport::HeapPeakSampler heap;
        const auto redrawn = redrawSquarePng(photo, 100);
        heap.stop();
        ASSERT_TRUE(redrawn.png) << redrawn.why;
        // The middle square of 4 000: its left half from the warm half.
        for (auto [x, warm] : {std::pair{20, true}, std::pair{80, false}}) {
            const auto at = testsupport::decodePng(*redrawn.png, x, 50);
            ASSERT_TRUE(at);
            EXPECT_EQ(at->width, 100);
            EXPECT_NEAR(int(at->red), warm ? 220 : 30, 12) << x;
            EXPECT_NEAR(int(at->blue), warm ? 40 : 230, 12) << x;
        }
        std::printf("[ figures ] picked progressive JPEG of 6000 x 4000 at %s (%zu bytes): peak heap %zu bytes\n",
                    fullColour ? "4:4:4" : "4:2:0", photo.size(), heap.bytes());
    }
}

// A JPEG of 64 x 64 in four quarters, red above left, green above right,
// blue below left and white below right, with an Exif segment naming
// `orientation` (none when 0).
std::string quartersJpeg(int orientation) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
    const guint32 colours[] = {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff};
    for (int quarter = 0; quarter < 4; ++quarter) {
        GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(pixbuf, quarter % 2 * 32, quarter / 2 * 32, 32, 32);
        gdk_pixbuf_fill(part, colours[quarter]);
        g_object_unref(part);
    }
    std::string jpeg = testsupport::savedPicture(pixbuf, "jpeg");
    if (orientation == 0) return jpeg;
    const std::string tiff = std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) + char(orientation) +
                             std::string(6, '\0');
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = exif.size() + 2;
    return jpeg.substr(0, 2) + "\xff\xe1" + char(length >> 8) + char(length & 0xff) + exif + jpeg.substr(2);
}

// Each orientation a camera writes turns the picture its own way: the
// quarter that shows in each corner of the redrawn square, as Exif defines
// them (2 mirrored, 3 half a turn, 4 upside down mirrored, 5 mirrored and a
// quarter anticlockwise, 6 a quarter clockwise, 7 mirrored and a quarter
// clockwise, 8 a quarter anticlockwise).
TEST(ImageRedrawTest, EachOrientationShowsItsCornersWhereTheCameraMeantThem) {
    enum Quarter { Red, Green, Blue, White };
    const struct {
        int orientation;
        Quarter topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {0, Red, Green, Blue, White},  {1, Red, Green, Blue, White},  {2, Green, Red, White, Blue},
        {3, White, Blue, Green, Red},  {4, Blue, White, Red, Green},  {5, Red, Blue, Green, White},
        {6, Blue, Red, White, Green},  {7, White, Green, Blue, Red},  {8, Green, White, Red, Blue},
        {9, Red, Green, Blue, White},  // no orientation Exif defines: left as stored
    };
    const int rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const auto redrawn = redrawSquarePng(quartersJpeg(c.orientation), 100);
        ASSERT_TRUE(redrawn.png) << redrawn.why;
        const struct {
            int x, y;
            Quarter expected;
        } corners[] = {{15, 15, c.topLeft}, {85, 15, c.topRight}, {15, 85, c.bottomLeft}, {85, 85, c.bottomRight}};
        for (const auto& corner : corners) {
            const auto at = testsupport::decodePng(*redrawn.png, corner.x, corner.y);
            ASSERT_TRUE(at);
            const int* want = rgb[corner.expected];
            EXPECT_NEAR(int(at->red), want[0], 40) << corner.x << "," << corner.y;
            EXPECT_NEAR(int(at->green), want[1], 40) << corner.x << "," << corner.y;
            EXPECT_NEAR(int(at->blue), want[2], 40) << corner.x << "," << corner.y;
        }
    }
}

class ImageRedrawFileTest : public testsupport::PlatformTest {};

TEST_F(ImageRedrawFileTest, FilesTooLargeOrMissingAreRefusedWithoutReadingThem) {
    const auto big = dataRoot / "big.png";
    std::ofstream(big) << pngOf(4, 4, 0xffffffff);
    std::filesystem::resize_file(big, kMaxPictureFileBytes + 1);  // sparse: nothing is written
    EXPECT_EQ(redrawSquarePngFromFile(big, 100).why, "the file is too large") << "refused by its size, unread";
    EXPECT_FALSE(redrawSquarePngFromFile(dataRoot / "missing.png", 100).png);
    EXPECT_FALSE(redrawSquarePngFromFile(dataRoot, 100).png) << "a folder";
    const auto fine = dataRoot / "fine.png";
    std::ofstream(fine, std::ios::binary) << pngOf(30, 20, 0x00ff00ff);
    EXPECT_TRUE(redrawSquarePngFromFile(fine, 100).png);
}

// A source that never ends, as a device file or a file still growing gives;
// it counts what is taken from it.
class EndlessSource : public std::streambuf {
public:
    std::size_t taken = 0;

protected:
    int_type underflow() override {
        // Stops at 256 MiB, so a reader that does not bound itself fails the
        // test instead of filling memory.
        if (taken >= 256u * 1024 * 1024) return traits_type::eof();
        std::fill(std::begin(block_), std::end(block_), 'x');
        setg(block_, block_, block_ + sizeof block_);
        taken += sizeof block_;
        return traits_type::to_int_type(block_[0]);
    }

private:
    char block_[64 * 1024];
};

TEST(ImageRedrawTest, AnEndlessSourceIsReadOnlyUpToTheLimit) {
    EndlessSource source;
    std::istream in(&source);
    auto result = redrawSquarePngFromStream(in, 100);
    EXPECT_FALSE(result.png);
    EXPECT_EQ(result.why, "the file reads longer than the limit");
    EXPECT_LE(source.taken, kMaxPictureFileBytes + 128 * 1024);
}

}  // namespace
