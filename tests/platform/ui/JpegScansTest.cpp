#include "platform/ui/JpegScans.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/JpegDecoder.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"
#include "support/OneColourPictures.h"

using namespace platform;
using standin::hostilepictures::manyScans;
using standin::hostilepictures::withStrayByteBeforeScan;

namespace {

bool decodes(const std::string& bytes, const StopDecoding& stop = {}) {
    GdkPixbuf* pixbuf = decodePictureWithinBudget(bytes, kMaxPicturePixels, kMaxDecodedPixels, stop);
    if (pixbuf) g_object_unref(pixbuf);
    return pixbuf != nullptr;
}

}  // namespace

// The decoder counts each scan as it reads its marker, so nothing between
// the markers can hide one: a stray byte where a marker should be (libjpeg
// skips it and decodes on), restart markers inside the scans.
TEST(JpegScansTest, ScansAreCountedAsTheDecoderReadsThem) {
    const std::string many = manyScans(40, 30, 400);
    const std::string restarts = manyScans(40, 30, 400, 1);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t limit;
        std::size_t scans;
    };
    const Case cases[] = {
        {"baseline", testsupport::pictureOf("jpeg", 40, 30, 0x3366ccff, false), 100, 1},
        {"libjpeg's standard progression", manyScans(40, 30, 10), 100, 10},
        {"four hundred scans", many, 1000, 400},
        {"counting stops past the limit", many, 100, 101},
        {"a stray byte before the first scan", withStrayByteBeforeScan(many), 1000, 400},
        {"a stray byte before a later scan", withStrayByteBeforeScan(many, 3), 1000, 400},
        {"restart markers in every scan", restarts, 1000, 400},
        {"restart markers and a stray byte", withStrayByteBeforeScan(restarts), 1000, 400},
        {"restart markers, past the limit", withStrayByteBeforeScan(restarts), 100, 101},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.bytes.find(std::string("\xFF\xDA", 2)), std::string::npos) << c.name;
        EXPECT_EQ(decodeJpeg(c.bytes, JpegLimits{kMaxPicturePixels, kMaxDecodedPixels, c.limit}).scans, c.scans)
            << c.name;
    }
    EXPECT_NE(restarts.find(std::string("\xFF\xD0", 2)), std::string::npos) << "the picture has restart markers";
    EXPECT_EQ(withStrayByteBeforeScan(many).size(), many.size() + 1);
}

// Each scan costs the decoder work over the whole picture: at the first scan
// past the bound a picture is refused, while pictures as encoders write them
// still decode.
TEST(JpegScansTest, ThePicturesDecodedAreBoundedByTheirScans) {
    struct Case {
        const char* name;
        std::string bytes;
        bool decoded;
    };
    const Case cases[] = {
        {"baseline", testsupport::pictureOf("jpeg", 64, 48, 0x3366ccff, false), true},
        {"standard progression", manyScans(64, 48, 10), true},
        {"a tuned encoder's two dozen scans", manyScans(64, 48, 24), true},
        {"at the bound", manyScans(64, 48, int(kMaxJpegScans)), true},
        {"one past the bound", manyScans(64, 48, int(kMaxJpegScans) + 1), false},
        {"two thousand scans", manyScans(64, 48, 2000), false},
        {"two thousand scans behind a stray byte", withStrayByteBeforeScan(manyScans(64, 48, 2000)), false},
        {"two thousand scans, a stray byte before the second",
         withStrayByteBeforeScan(manyScans(64, 48, 2000), 2), false},
        {"two thousand scans with restart markers", manyScans(64, 48, 2000, 1), false},
        {"restart markers and a stray byte", withStrayByteBeforeScan(manyScans(64, 48, 2000, 1)), false},
        {"at the bound, restart markers and a stray byte",
         withStrayByteBeforeScan(manyScans(64, 48, int(kMaxJpegScans), 1)), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodes(c.bytes), c.decoded) << c.name;
        auto image = Image::fromData(c.bytes, 1);
        ASSERT_TRUE(image) << c.name;  // the header alone is read: the size is known either way
        EXPECT_EQ(decodedSurface(*image) != nullptr, c.decoded) << c.name;
    }
}

// A decode nobody waits for is stopped between scans: asked before each
// one, it goes no further once told to stop, and keeps nothing, so the
// picture can be decoded again when it is wanted after all.
TEST(JpegScansTest, ADecodeStopsBetweenScansWhenNobodyWaits) {
    const std::string bytes = manyScans(64, 48, 90);
    int asked = 0;
    EXPECT_TRUE(decodes(bytes, [&] { return ++asked, false; }));
    EXPECT_GE(asked, 90);

    asked = 0;
    EXPECT_FALSE(decodes(bytes, [&] { return ++asked >= 3; }));
    EXPECT_EQ(asked, 3);

    auto image = Image::fromData(bytes, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(decodedSurface(*image, [] { return true; }), nullptr);
    EXPECT_EQ(decodeState(*image), DecodeState::NotStarted);
    EXPECT_NE(decodedSurface(*image), nullptr);
    EXPECT_EQ(decodeState(*image), DecodeState::Done);
}
