/*
 * Tests that a picture's size comes from its header alone, before any pixel is decoded, and that
 * this size then gates and shrinks decoding. readPictureHeader takes PNG, JPEG and GIF headers,
 * even of cut or huge files, and nothing else; withinPixelBudget, decodePictureWithinBudget and
 * Image::fromData refuse pictures over the budget, and decodedSize shrinks large ones to what is
 * ever drawn.
 */
#include "platform/ui/PictureHeader.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "standin/HostilePictures.h"
#include "support/OneColourPictures.h"

using namespace platform;

namespace {

std::string encoded(const char* type, int width, int height) {
    return testsupport::pictureOf(type, width, height, 0x3366ccff, false);
}

// A GIF of 2 × 3 pixels, written by hand (gdk-pixbuf writes no GIFs).
const std::string kGif("GIF89a\x02\x00\x03\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                       "\x2c\x00\x00\x00\x00\x02\x00\x03\x00\x00\x02\x02\x44\x01\x00\x3b",
                       35);

}  // namespace

TEST(PictureHeaderTest, SizesComeFromTheHeaderAlone) {
    // 12000 x 12000 is 144 M pixels, far over the budget, yet its header must still be read.
    const std::string bomb = standin::hostilepictures::bomb(12000, 12000);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::pair<int, int>> size;
    };
    // Sixty bytes of the bomb still hold its header while twenty cut into it; a PNG carried inside
    // an icns file is not found.
    const Case cases[] = {
        {"png", encoded("png", 7, 5), std::pair{7, 5}},
        {"jpeg", encoded("jpeg", 9, 4), std::pair{9, 4}},
        {"gif", kGif, std::pair{2, 3}},
        {"a bomb's header", bomb, std::pair{12000, 12000}},
        {"a bomb cut after its header", bomb.substr(0, 60), std::pair{12000, 12000}},
        {"cut inside the header", bomb.substr(0, 20), std::nullopt},
        {"nothing", "", std::nullopt},
        {"text", "<html>not a picture</html>", std::nullopt},
        {"a format the services never send", encoded("bmp", 4, 4), std::nullopt},
        {"an icon file holding a PNG", "icns" + std::string("\0\0\0\x40ic10\0\0\0\x38", 12) + encoded("png", 7, 5),
         std::nullopt},
        {"an SVG drawing", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"/>", std::nullopt},
    };
    for (const auto& c : cases) {
        auto header = readPictureHeader(c.bytes);
        ASSERT_EQ(header.has_value(), c.size.has_value()) << c.name;
        if (!header) continue;
        EXPECT_EQ(header->width, c.size->first) << c.name;
        EXPECT_EQ(header->height, c.size->second) << c.name;
    }
}

TEST(PictureHeaderTest, OnlyPicturesWithinTheBudgetAreDecoded) {
    // 4000 x 4000 is exactly 16 M pixels and passes; 4001 x 4000 is 4 000 more and fails, and a
    // zero side fails too.
    EXPECT_TRUE(withinPixelBudget({4000, 4000}));
    EXPECT_FALSE(withinPixelBudget({4001, 4000}));
    EXPECT_FALSE(withinPixelBudget({0, 5}));

    GdkPixbuf* fine = decodePictureWithinBudget(encoded("png", 7, 5));
    ASSERT_TRUE(fine);
    EXPECT_EQ(gdk_pixbuf_get_width(fine), 7);
    g_object_unref(fine);
    // The second argument lowers the limit: 7 x 5 is 35 pixels, one over 34.
    EXPECT_FALSE(decodePictureWithinBudget(encoded("png", 7, 5), 34)) << "35 pixels, budget 34";
    EXPECT_FALSE(decodePictureWithinBudget(standin::hostilepictures::bomb(4001, 4000)));

    // An image is only made of bytes whose header fits the budget.
    EXPECT_FALSE(Image::fromData(standin::hostilepictures::bomb(4001, 4000)));
    auto within = Image::fromData(standin::hostilepictures::bomb(4000, 4000));
    ASSERT_TRUE(within);
    // The image is 2000 wide, the size decodedSize gives below for a 4000 x 4000 header.
    EXPECT_EQ(within->size().width, 2000);
}

TEST(PictureHeaderTest, LargePicturesAreDecodedNoLargerThanTheyAreEverDrawn) {
    struct Case {
        PictureHeader header;
        PictureHeader decoded;
    } cases[] = {
        {{640, 640}, {640, 640}},
        {{2000, 2000}, {2000, 2000}},
        {{4000, 4000}, {2000, 2000}},
        {{16'000'000, 1}, {4'000'000, 1}},
        {{1, 16'000'000}, {1, 4'000'000}},
        {{8000, 2000}, {4000, 1000}},
    };
    for (const auto& c : cases) {
        // Sizes up to 4 M pixels stay; larger ones shrink to 4 M: 4000 x 4000 and 8000 x 2000
        // halve each side, while 16 000 000 x 1 keeps its one row and quarters its width.
        auto size = decodedSize(c.header);
        EXPECT_EQ(size.width, c.decoded.width) << c.header.width << " x " << c.header.height;
        EXPECT_EQ(size.height, c.decoded.height) << c.header.width << " x " << c.header.height;
    }
    // A picture of four times the pixels decoded holds no more than allowed,
    // as a PNG (scaled after decoding) and as a JPEG (decoded smaller).
    for (const char* type : {"png", "jpeg"}) {
        // 400 x 200 is 80 000 pixels, four times the 20 000 allowed here, so both formats come out
        // at 200 x 100.
        GdkPixbuf* pixbuf = decodePictureWithinBudget(encoded(type, 400, 200), kMaxPicturePixels, 20'000);
        ASSERT_TRUE(pixbuf) << type;
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 200) << type;
        EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 100) << type;
        g_object_unref(pixbuf);
    }
}
