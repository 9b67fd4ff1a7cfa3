#include "platform/ui/ImageRedraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <istream>
#include <streambuf>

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
    };
    for (const auto& c : cases) {
        auto result = redrawSquarePng(c.bytes, 100);
        EXPECT_FALSE(result.png) << c.name;
        EXPECT_FALSE(result.why.empty()) << c.name;
    }
    EXPECT_EQ(redrawSquarePng(pngClaimingSize(60000, 60000), 100).why, "the picture has too many pixels")
        << "refused from the header, before its pixels are allocated";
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
