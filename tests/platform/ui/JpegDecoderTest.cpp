#include "platform/ui/JpegDecoder.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <string>

#include "platform/ui/DecodeBudget.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"
#include "support/OneColourPictures.h"

using namespace platform;

namespace {

// A baseline JPEG of a gradient, so rows differ from one another.
std::string baselineGradient(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            p[0] = guchar(x * 255 / width), p[1] = guchar(y * 255 / height), p[2] = 128;
        }
    return testsupport::savedPicture(pixbuf, "jpeg");
}

// The bytes before the start-of-scan marker of scan number `scan` (1 the first).
std::string beforeScan(const std::string& jpeg, int scan) {
    std::size_t at = 0;
    for (int n = 0; n < scan; ++n) {
        at = jpeg.find("\xff\xda", n == 0 ? 0 : at + 2);
        if (at == std::string::npos) return jpeg;
    }
    return jpeg.substr(0, at);
}

bool samePixels(GdkPixbuf* a, GdkPixbuf* b) {
    if (gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) || gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b))
        return false;
    const int rowBytes = gdk_pixbuf_get_width(a) * gdk_pixbuf_get_n_channels(a);
    for (int y = 0; y < gdk_pixbuf_get_height(a); ++y) {
        const guchar* ra = gdk_pixbuf_read_pixels(a) + y * gdk_pixbuf_get_rowstride(a);
        const guchar* rb = gdk_pixbuf_read_pixels(b) + y * gdk_pixbuf_get_rowstride(b);
        for (int i = 0; i < rowBytes; ++i)
            if (ra[i] != rb[i]) return false;
    }
    return true;
}

}  // namespace

// Cameras and senders leave out the closing end-of-image marker of pictures
// that are otherwise whole: those show with the same pixels as the whole
// file. A picture is cut short only when rows or scans are missing.
TEST(JpegDecoderTest, APictureIsCutShortOnlyWhenRowsOrScansAreMissing) {
    const std::string baseline = baselineGradient(160, 120);
    const std::string progressive = standin::hostilepictures::manyScans(160, 120, 10);
    ASSERT_EQ(baseline.substr(baseline.size() - 2), "\xff\xd9");
    ASSERT_EQ(progressive.substr(progressive.size() - 2), "\xff\xd9");
    const struct {
        const char* name;
        std::string whole;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"baseline, whole", baseline, baseline, true},
        {"baseline without its end marker", baseline, baseline.substr(0, baseline.size() - 2), true},
        {"baseline without its last rows", baseline, baseline.substr(0, baseline.size() - 200), false},
        {"baseline cut in half", baseline, baseline.substr(0, baseline.size() / 2), false},
        {"progressive without its end marker", progressive, progressive.substr(0, progressive.size() - 2), true},
        {"progressive without its last scan", progressive, beforeScan(progressive, 10), false},
        {"progressive after its first scan", progressive, beforeScan(progressive, 2), false},
        {"progressive cut inside a scan", progressive, progressive.substr(0, beforeScan(progressive, 6).size() + 40),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegDecoded whole = decodeJpeg(c.whole);
        ASSERT_TRUE(whole.pixbuf);
        const JpegDecoded decoded = decodeJpeg(c.bytes);
        EXPECT_EQ(decoded.pixbuf != nullptr, c.shown);
        EXPECT_EQ(decoded.fault, c.shown ? JpegDecoded::Fault::None : JpegDecoded::Fault::Unreadable);
        if (decoded.pixbuf) EXPECT_TRUE(samePixels(decoded.pixbuf, whole.pixbuf)) << "the same pixels as the whole file";
        // The decode every picture from outside takes says the same.
        GdkPixbuf* budgeted = decodePictureWithinBudget(c.bytes);
        EXPECT_EQ(budgeted != nullptr, c.shown);
        if (budgeted) g_object_unref(budgeted);
        if (decoded.pixbuf) g_object_unref(decoded.pixbuf);
        g_object_unref(whole.pixbuf);
    }
}

// What a decode holds counts against the budget every decode shares, its
// coefficients included: a progressive CMYK picture of 2 000 x 2 000 keeps
// 32 MB of them (8 bytes a pixel) while its 4 M pixels decode, so it takes
// 8 M budget pixels of four bytes, not its 4 M pixels; a baseline picture
// holds only its rows as output.
TEST(JpegDecoderTest, ADecodesCoefficientsCountAgainstTheSharedBudget) {
    ASSERT_EQ(decodePixelCounts().held, 0u);
    struct Case {
        const char* name;
        std::string jpeg;
        std::uint64_t least, most;  // bytes held
    };
    const Case cases[] = {
        {"progressive CMYK", standin::hostilepictures::progressiveCmyk(2000, 2000), 32'000'000u + 12'000'000u,
         32'000'000u + 12'000'000u + 1'000'000u},
        {"baseline RGB", baselineGradient(2000, 2000), 12'000'000u, 12'000'000u + 1'000'000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDecodePixelPeak();
        const JpegDecoded decoded = decodeJpeg(c.jpeg);
        ASSERT_EQ(decoded.fault, JpegDecoded::Fault::None);
        g_object_unref(decoded.pixbuf);
        EXPECT_GE(decoded.memoryBytes, c.least);
        EXPECT_LE(decoded.memoryBytes, c.most);
        EXPECT_GE(decodePixelCounts().peak, decoded.memoryBytes / 4) << "what it held was not counted";
        EXPECT_EQ(decodePixelCounts().held, 0u) << "given back when it ended";
    }
}

// A decode is judged by what it would hold, once its header is read and
// before any of it exists: a picture of several scans holds its
// coefficients at its components' sampling whatever size it is drawn at.
// The largest photo picked (50 M pixels), saved progressive at full colour
// sampling (300 MB of them) or at 4:2:0 (150 MB), is taken, and so is one
// in four components whose colour is at half resolution (YCCK as saved at
// a lower quality, 250 MB); the same size in four full components (a
// print-ready CMYK picture, 400 MB) is refused,
// naming the pixels a picture of its kind may have. Each taken picture
// here is stopped once it holds its share of the budget, before a scan.
TEST(JpegDecoderTest, ADecodeIsJudgedByWhatItWouldHold) {
    namespace pictures = standin::hostilepictures;
    JpegLimits picked;
    picked.maxPixels = 50'000'000;
    picked.drawnSquareSide = 100;
    const struct {
        const char* name;
        std::string jpeg;
        JpegLimits limits;
        bool taken;
    } cases[] = {
        {"50 M pixels, progressive 4:4:4", pictures::withFrameSize(pictures::progressivePhoto(64, 64, true), 8660, 5773),
         picked, true},
        {"50 M pixels, progressive 4:2:0", pictures::withFrameSize(pictures::progressivePhoto(64, 64), 8660, 5773),
         picked, true},
        {"24 M pixels, progressive 4:4:4", pictures::withFrameSize(pictures::progressivePhoto(64, 64, true), 6000, 4000),
         picked, true},
        {"a picture's largest, progressive CMYK", pictures::withFrameSize(pictures::progressiveCmyk(64, 64), 4000, 4000),
         JpegLimits{}, true},
        {"50 M pixels, progressive YCCK, its colour at half resolution",
         pictures::withFrameSize(pictures::progressiveYcck(64, 64), 7070, 7070), picked, true},
        {"50 M pixels, progressive CMYK", pictures::withFrameSize(pictures::progressiveCmyk(64, 64), 7070, 7070), picked,
         false},
        {"40 M pixels, progressive CMYK", pictures::withFrameSize(pictures::progressiveCmyk(64, 64), 6400, 6250), picked,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegDecoded decoded = decodeJpeg(c.jpeg, c.limits, [] { return true; });
        EXPECT_EQ(decoded.fault, c.taken ? JpegDecoded::Fault::Stopped : JpegDecoded::Fault::TooManyPixels);
        EXPECT_EQ(decoded.memoryBytes <= kMaxBytesOfOneDecode, c.taken) << decoded.memoryBytes;
        if (!c.taken) {
            EXPECT_LT(decoded.pixelLimit, decoded.header.pixels());
            EXPECT_GT(decoded.pixelLimit * 8, kMaxBytesOfOneDecode * 9 / 10) << "8 bytes a pixel of four components";
        }
        EXPECT_EQ(decodePixelCounts().held, 0u);
    }
}
