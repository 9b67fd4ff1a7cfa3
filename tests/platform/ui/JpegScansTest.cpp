#include "platform/ui/JpegScans.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"
#include "support/OneColourPictures.h"

using namespace platform;
using standin::hostilepictures::manyScans;

namespace {

bool decodes(const std::string& bytes, const StopDecoding& stop = {}) {
    GdkPixbuf* pixbuf = decodePictureWithinBudget(bytes, kMaxPicturePixels, kMaxDecodedPixels, stop);
    if (pixbuf) g_object_unref(pixbuf);
    return pixbuf != nullptr;
}

}  // namespace

TEST(JpegScansTest, ScansAreCountedFromTheMarkers) {
    const std::string progressive = manyScans(40, 30, 10);
    const std::string many = manyScans(40, 30, 400);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t limit;
        std::size_t scans;
    };
    const Case cases[] = {
        {"baseline", testsupport::pictureOf("jpeg", 40, 30, 0x3366ccff, false), 100, 1},
        {"libjpeg's standard progression", progressive, 100, 10},
        {"four hundred scans", many, 1000, 400},
        {"counting stops past the limit", many, 100, 101},
        {"a PNG", testsupport::pictureOf("png", 4, 4, 0x3366ccff, false), 100, 0},
        {"nothing", "", 100, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(jpegScanStarts(c.bytes, c.limit).size(), c.scans) << c.name;

    // Each start is a start-of-scan marker; a file cut inside a scan keeps
    // the scans begun before the cut.
    const auto starts = jpegScanStarts(progressive);
    for (auto at : starts) EXPECT_EQ(progressive.substr(at, 2), "\xFF\xDA");
    EXPECT_EQ(jpegScanStarts(progressive.substr(0, starts[4] + 20)).size(), 5u);
}

// Each scan costs the loader a pass over the whole picture: past the bound a
// picture is refused before any is decoded, while pictures as encoders
// write them still decode.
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
