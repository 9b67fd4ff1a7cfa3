#include "platform/ui/PngDecoder.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageRedraw.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/PngRows.h"
#include "standin/HostilePictures.h"
#include "support/HeapPeakSampler.h"
#include "support/OneColourPictures.h"
#include "support/PngOfKind.h"

using namespace platform;
using testsupport::pngOfKind;
using testsupport::Rgba;

namespace {

Rgba pixelOf(GdkPixbuf* pixbuf, int x, int y) {
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + std::size_t(y) * gdk_pixbuf_get_rowstride(pixbuf) +
                      std::size_t(x) * gdk_pixbuf_get_n_channels(pixbuf);
    return {p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 255u};
}

void expectNear(Rgba got, Rgba want, const std::string& what) {
    EXPECT_NEAR(int(got.red), int(want.red), 2) << what;
    EXPECT_NEAR(int(got.green), int(want.green), 2) << what;
    EXPECT_NEAR(int(got.blue), int(want.blue), 2) << what;
    EXPECT_NEAR(int(got.alpha), int(want.alpha), 2) << what;
}

std::string bigEndianBytes(std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The PNG with a chunk of the given type and data put after its header.
std::string withChunkAfterHeader(const std::string& png, const std::string& type, const std::string& data) {
    const auto bigEndian = bigEndianBytes;
    const std::string body = type + data;
    const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    constexpr std::size_t kAfterHeader = 8 + 8 + 13 + 4;  // signature, IHDR's length, type, data and check
    return png.substr(0, kAfterHeader) + bigEndian(std::uint32_t(data.size())) + body + bigEndian(crc) +
           png.substr(kAfterHeader);
}

// Opaque blue-grey, the colour of the text-chunk pictures' pixels.
constexpr std::uint32_t kTextPictureColour = 0x3366ccffu;

}  // namespace

TEST(PngDecoderTest, EveryKindOfPngIsDecodedWholeInterlacedOrNot) {
    const Rgba left{200, 100, 50, 255}, right{20, 40, 220, 128};
    auto halves = [&](int x, int) { return x < 10 ? left : right; };
    struct Case {
        const char* name;
        int colorType, bitDepth;
        Rgba left, right;
    };
    const Case cases[] = {
        {"rgba 8", PNG_COLOR_TYPE_RGBA, 8, left, right},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, {200, 100, 50, 255}, {20, 40, 220, 255}},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {200, 200, 200, 255}, {20, 20, 20, 255}},
        {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 200, 200, 255}, {20, 20, 20, 128}},
    };
    for (const Case& c : cases)
        for (bool interlaced : {false, true}) {
            const std::string what = std::string(c.name) + (interlaced ? ", interlaced" : "");
            SCOPED_TRACE(what);
            const PngDecoded png = decodePng(pngOfKind(20, 9, c.colorType, c.bitDepth, halves, interlaced));
            ASSERT_EQ(png.fault, PngDecoded::Fault::None);
            ASSERT_TRUE(png.pixbuf);
            EXPECT_EQ(gdk_pixbuf_get_width(png.pixbuf), 20);
            EXPECT_EQ(gdk_pixbuf_get_height(png.pixbuf), 9);
            // Every row of each pass where it belongs: the corners and the middle.
            for (int y : {0, 4, 8}) {
                expectNear(pixelOf(png.pixbuf, 0, y), c.left, what + " left");
                expectNear(pixelOf(png.pixbuf, 19, y), c.right, what + " right");
            }
            g_object_unref(png.pixbuf);
        }
}

TEST(PngDecoderTest, APictureIsJudgedByItsHeaderCutShortRefusedAndStoppedBetweenRows) {
    // A 12 000 x 12 000 picture of a few kilobytes: refused at the header, before any row.
    {
        testsupport::HeapPeakSampler heap;
        const PngDecoded png = decodePng(standin::hostilepictures::bomb(12000, 12000));
        heap.stop();
        EXPECT_EQ(png.fault, PngDecoded::Fault::TooManyPixels);
        EXPECT_EQ(png.header.width, 12000);
        EXPECT_LT(heap.bytes(), 4u << 20);
    }
    const std::string whole = pngOfKind(64, 64, PNG_COLOR_TYPE_RGB, 8, [](int, int) { return Rgba{1, 2, 3, 255}; });
    EXPECT_EQ(decodePng(whole.substr(0, whole.size() - 40)).fault, PngDecoded::Fault::Unreadable);
    EXPECT_EQ(decodePng(whole.substr(0, 30)).fault, PngDecoded::Fault::Unreadable);
    int asked = 0;
    const PngDecoded stopped = decodePng(whole, {}, [&] { return ++asked > 2; });
    EXPECT_EQ(stopped.fault, PngDecoded::Fault::Stopped);
    EXPECT_FALSE(stopped.pixbuf);
    EXPECT_EQ(asked, 3) << "asked between pieces of rows, then no more";
    // Chunks passed over unread are no fault, however large: a colour
    // profile of 200 KB, a chunk of a kind nobody knows.
    for (const char* type : {"iCCP", "zzZz", "tEXt"}) {
        SCOPED_TRACE(type);
        const PngDecoded png = decodePng(withChunkAfterHeader(whole, type, std::string(200'000, 'x')));
        EXPECT_EQ(png.fault, PngDecoded::Fault::None);
        if (png.pixbuf) g_object_unref(png.pixbuf);
    }
    // Larger than it is decoded at: smaller, its shape kept.
    const PngDecoded smaller = decodePng(whole, PngLimits{kMaxPicturePixels, 16 * 16});
    ASSERT_TRUE(smaller.pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(smaller.pixbuf), 16);
    EXPECT_EQ(gdk_pixbuf_get_height(smaller.pixbuf), 16);
    g_object_unref(smaller.pixbuf);
}

// A 4 x 4 PNG whose text chunks inflate to megabytes each: every path a PNG
// from outside takes reads its size and pixels without inflating or keeping
// a chunk, so the picture costs what its pixels cost. (Through gdk-pixbuf's
// loader, libpng inflated and kept every chunk before the size was known,
// and the loader copied each text again: 12 chunks held 95-190 MB.)
TEST(PngDecoderTest, TextChunksAreNeverInflatedOnAnyPathAPngTakes) {
    constexpr int kChunks = 12;
    const std::string png = standin::hostilepictures::textChunkBomb(kChunks, 4, 4, kTextPictureColour);
    const Rgba colour{0x33, 0x66, 0xcc, 0xff};
    struct Path {
        const char* name;
        std::function<bool()> run;  // true when the picture came out right
    };
    const Path paths[] = {
        {"the header pass", [&] {
             const auto header = readPictureHeader(png);
             return header && header->width == 4 && header->height == 4;
         }},
        {"a service picture's decode", [&] {
             GdkPixbuf* pixbuf = decodePictureWithinBudget(png);
             if (!pixbuf) return false;
             const Rgba got = pixelOf(pixbuf, 3, 3);
             g_object_unref(pixbuf);
             return got.red == colour.red && got.blue == colour.blue && got.alpha == 255;
         }},
        {"a picture drawn (loader, page, album art, disk cache)", [&] {
             auto image = Image::fromData(png);
             if (!image) return false;
             cairo_surface_t* surface = decodedSurface(*image);
             return surface && cairo_image_surface_get_width(surface) == 4;
         }},
        {"rows read into a smaller size", [&] {
             cairo_surface_t* surface = decodePngScaled(png, 2, 2);
             if (!surface) return false;
             cairo_surface_destroy(surface);
             return true;
         }},
        {"the picked photo", [&] {
             const SquarePng photo = redrawSquarePng(png, 100);
             return photo.png.has_value();
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        testsupport::HeapPeakSampler heap;
        EXPECT_TRUE(path.run());
        heap.stop();
        EXPECT_LT(heap.bytes(), 4u << 20) << "text chunks were inflated";
        std::printf("[ figures ] %zu-byte 4 x 4 PNG of %d text chunks of 7.9 MB inflated, %s: peak heap %zu bytes\n",
                    png.size(), kChunks, path.name, heap.bytes());
    }
}

// Past its last row a PNG's image data may go on: deflated zeros, a
// thousand to a byte, that libpng would inflate to the stream's end before
// it gave the last row back (a 4 MB file of an 8 x 8 picture kept a
// decode's thread 15 s). The read ends at the last row instead: here the
// file is cut short in that data, which the decode, had it gone on, would
// have met and refused the picture for.
TEST(PngDecoderTest, NothingIsReadPastTheLastRow) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        constexpr int kSide = 8;
        const std::string plain = pngOfKind(kSide, kSide, PNG_COLOR_TYPE_RGB, 8,
                                            [](int, int) { return Rgba{10, 200, 30, 255}; }, interlaced);
        // The rows as the picture stores them (filter byte 0), then 8 MB of zeros.
        const Rgba colour{10, 200, 30, 255};
        std::string raw;
        const auto addRows = [&](int width, int height) {
            if (width <= 0 || height <= 0) return;
            for (int y = 0; y < height; ++y) {
                raw += '\0';
                for (int x = 0; x < width; ++x) raw += std::string{char(colour.red), char(colour.green), char(colour.blue)};
            }
        };
        if (interlaced) {
            const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
            const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
            for (int pass = 0; pass < 7; ++pass)
                addRows((kSide - start[pass][0] + step[pass][0] - 1) / step[pass][0],
                        (kSide - start[pass][1] + step[pass][1] - 1) / step[pass][1]);
        } else {
            addRows(kSide, kSide);
        }
        raw += std::string(8u << 20, '\0');
        uLongf deflatedSize = compressBound(uLong(raw.size()));
        std::string deflated(deflatedSize, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                            reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9),
                  Z_OK);
        deflated.resize(deflatedSize);
        // Signature and header as written, then the image data in two
        // chunks: the first holding every row, the second cut at its middle.
        constexpr std::size_t kThroughHeader = 8 + 8 + 13 + 4;
        constexpr std::size_t kFirstChunk = 2048;
        ASSERT_GT(deflated.size(), 2 * kFirstChunk);
        const std::string cut = withChunkAfterHeader(plain.substr(0, kThroughHeader), "IDAT", deflated.substr(0, kFirstChunk)) +
                                bigEndianBytes(std::uint32_t(deflated.size() - kFirstChunk)) + "IDAT" +
                                deflated.substr(kFirstChunk, (deflated.size() - kFirstChunk) / 2);

        const PngDecoded png = decodePng(cut);
        ASSERT_EQ(png.fault, PngDecoded::Fault::None);
        ASSERT_TRUE(png.pixbuf);
        expectNear(pixelOf(png.pixbuf, 7, 7), colour, "the last row");
        g_object_unref(png.pixbuf);
        if (!interlaced) {  // rows read smaller take no interlaced picture
            cairo_surface_t* smaller = decodePngScaled(cut, 4, 4);
            ASSERT_TRUE(smaller);
            const auto* pixel = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(smaller) +
                                                                      3 * cairo_image_surface_get_stride(smaller));
            EXPECT_EQ(pixel[3], 0xff0ac81eu) << "the last row summed";
            cairo_surface_destroy(smaller);
        }
    }
}

// Some encoders name in their image data's zlib header a window smaller
// than the data refers back into; browsers and gdk-pixbuf draw such a
// picture, so every path a PNG from outside takes draws it too, interlaced
// or not, and one larger than it is drawn through its rows read smaller.
TEST(PngDecoderTest, APngNamingASmallerWindowThanItsDataUsesIsDrawnOnEveryPath) {
    using testsupport::repeatingRows;
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        const std::string png = testsupport::namingASmallerWindow(
            pngOfKind(120, 90, PNG_COLOR_TYPE_RGB, 8, repeatingRows, interlaced));
        const std::string large = testsupport::namingASmallerWindow(
            pngOfKind(2100, 2000, PNG_COLOR_TYPE_RGB, 8, repeatingRows, interlaced));
        // The picture is what it claims: zlib, held to the window its
        // header names, refuses its data.
        {
            const std::size_t idat = png.find("IDAT") + 4;
            z_stream stream{};
            ASSERT_EQ(inflateInit2(&stream, 0), Z_OK);  // the window the header names, as libpng asks
            std::string out(1 << 20, '\0');
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.data() + idat));
            stream.avail_in = uInt(png.size() - idat);
            int status = Z_OK;
            while (status == Z_OK) {
                stream.next_out = reinterpret_cast<Bytef*>(out.data());
                stream.avail_out = 64;  // small steps, as libpng reads a row at a time
                status = inflate(&stream, Z_NO_FLUSH);
            }
            EXPECT_EQ(status, Z_DATA_ERROR);
            EXPECT_STREQ(stream.msg, "invalid distance too far back");
            inflateEnd(&stream);
        }
        const auto rightAt = [](Rgba got, int x, int y) {
            const Rgba want = repeatingRows(x, y);
            return got.red == want.red && got.green == want.green && got.blue == want.blue;
        };
        const auto surfacePixel = [](cairo_surface_t* surface, int x, int y) {
            const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                                           y * cairo_image_surface_get_stride(surface))[x];
            return Rgba{(p >> 16) & 0xffu, (p >> 8) & 0xffu, p & 0xffu, p >> 24};
        };
        struct Path {
            const char* name;
            std::function<bool()> run;  // true when the picture came out right
        };
        const Path paths[] = {
            {"the header pass", [&] { return readPictureHeader(png).has_value(); }},
            {"the decode", [&] {
                 const PngDecoded decoded = decodePng(png);
                 if (!decoded.pixbuf) return false;
                 const bool right = rightAt(pixelOf(decoded.pixbuf, 119, 89), 119, 89) &&
                                    rightAt(pixelOf(decoded.pixbuf, 7, 46), 7, 46);
                 g_object_unref(decoded.pixbuf);
                 return right;
             }},
            {"a service picture's decode (album art, hall photos)", [&] {
                 GdkPixbuf* pixbuf = decodePictureWithinBudget(png);
                 if (!pixbuf) return false;
                 const bool right = rightAt(pixelOf(pixbuf, 61, 89), 61, 89);
                 g_object_unref(pixbuf);
                 return right;
             }},
            {"a picture drawn (loader, page, disk cache)", [&] {
                 auto image = Image::fromData(png);
                 if (!image) return false;
                 cairo_surface_t* surface = decodedSurface(*image);
                 return surface && rightAt(surfacePixel(surface, 100, 88), 100, 88);
             }},
            {"a picture drawn smaller than it is", [&] {
                 auto image = Image::fromData(large);
                 if (!image) return false;
                 cairo_surface_t* surface = decodedSurface(*image);
                 return surface && cairo_image_surface_get_width(surface) < 2100;
             }},
            {"rows read into a smaller size", [&] {
                 if (interlaced) return true;  // the whole-picture decoder reads those
                 cairo_surface_t* surface = decodePngScaled(large, 1050, 1000);
                 if (!surface) return false;
                 cairo_surface_destroy(surface);
                 return true;
             }},
            {"the picked photo", [&] {
                 const SquarePng photo = redrawSquarePng(png, 100);
                 return photo.png.has_value();
             }},
        };
        for (const Path& path : paths) {
            SCOPED_TRACE(path.name);
            EXPECT_TRUE(path.run());
        }
    }
}

// An interlaced picture's rows come in seven passes; one whose image data
// is larger than libpng reads at a time (8 KiB) is read again mid-pass, so
// the read function meets every pass, the last included: none of them is
// taken for the end of the rows, and each row shows its own pixels.
TEST(PngDecoderTest, AnInterlacedPngLargerThanLibpngsReadBlockReadsEveryPass) {
    // Every pixel its own colour, so the data hardly deflates: 95 KB.
    const auto noise = [](int x, int y) {
        const unsigned v = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u;
        return Rgba{v & 0xffu, (v >> 8) & 0xffu, (v >> 16) & 0xffu, 255};
    };
    const std::string png = pngOfKind(200, 200, PNG_COLOR_TYPE_RGB, 8, noise, true);
    ASSERT_GT(png.size(), 64'000u);
    const PngDecoded decoded = decodePng(png);
    ASSERT_EQ(decoded.fault, PngDecoded::Fault::None);
    ASSERT_TRUE(decoded.pixbuf);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgba got = pixelOf(decoded.pixbuf, x, y), want = noise(x, y);
            wrong += got.red != want.red || got.green != want.green || got.blue != want.blue;
        }
    EXPECT_EQ(wrong, 0) << "rows of a pass left unread";
    g_object_unref(decoded.pixbuf);
}

namespace {

// The chunks of a PNG, each its type and data.
std::vector<std::pair<std::string, std::string>> chunksOf(const std::string& png) {
    std::vector<std::pair<std::string, std::string>> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t(std::uint8_t(png[at])) << 24) | (std::size_t(std::uint8_t(png[at + 1])) << 16) |
                                   (std::size_t(std::uint8_t(png[at + 2])) << 8) | std::uint8_t(png[at + 3]);
        chunks.emplace_back(png.substr(at + 4, 4), png.substr(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

std::string chunkBytes(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return bigEndianBytes(std::uint32_t(data.size())) + body + bigEndianBytes(crc);
}

// The PNG written again: its header, then `before`, its image data in
// pieces of `piece` bytes (all in one when 0), then `after` and its end.
std::string rewritten(const std::string& png, const std::string& before, std::size_t piece, const std::string& after) {
    std::string header, data;
    for (const auto& [type, bytes] : chunksOf(png)) {
        if (type == "IHDR") header = chunkBytes(type, bytes);
        if (type == "IDAT") data += bytes;
    }
    std::string out = png.substr(0, 8) + header + before;
    const std::size_t step = piece ? piece : data.size();
    for (std::size_t at = 0; at < data.size(); at += step) out += chunkBytes("IDAT", data.substr(at, step));
    return out + after + chunkBytes("IEND", "");
}

std::string deflatedText(const std::string& text) {
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
    out.resize(size);
    return out;
}

}  // namespace

// PNGs as cameras, phones, editors and libraries write them: every chunk a
// camera or an editor adds (Exif, an XMP packet, a raw Exif profile as
// text, a large colour profile, times, physical size, gamma, background,
// a suggested palette), image data in one chunk of over a megabyte or in
// small chunks, an animated PNG's frames after the picture, gdk-pixbuf's
// and Cairo's own writers. Each is decoded, right to its last pixel, on
// every path a PNG from outside takes.
TEST(PngDecoderTest, PngsAsEncodersWriteThemAreDecodedOnEveryPath) {
    const auto noise = [](int x, int y) {
        const unsigned v = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u;
        return Rgba{v & 0xffu, (v >> 8) & 0xffu, (v >> 16) & 0xffu, 255};
    };
    const std::string plain = pngOfKind(320, 240, PNG_COLOR_TYPE_RGB, 8, testsupport::repeatingRows);
    const std::string large = pngOfKind(800, 800, PNG_COLOR_TYPE_RGB, 8, noise);
    ASSERT_GT(large.size(), 1'000'000u);
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + std::string(300'000, ' ') + "</x:xmpmeta>";
    const std::string cameraChunks =
        chunkBytes("iCCP", std::string("Camera RGB\0\0", 12) + deflatedText(std::string(560'000, '\x11'))) +
        chunkBytes("cHRM", std::string(32, '\x01')) + chunkBytes("gAMA", bigEndianBytes(45455)) +
        chunkBytes("sBIT", "\x08\x08\x08") + chunkBytes("bKGD", std::string(6, '\0')) +
        chunkBytes("pHYs", bigEndianBytes(2835) + bigEndianBytes(2835) + "\x01") +
        chunkBytes("eXIf", "MM\0*" + std::string(200'000, '\0')) +
        chunkBytes("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp) +
        chunkBytes("zTXt", std::string("Raw profile type exif\0\0", 23) + deflatedText(std::string(120'000, 'a'))) +
        chunkBytes("tEXt", std::string("Software\0A camera 1.0", 21)) +
        chunkBytes("tIME", std::string("\x07\xea\x0c\x10\x14\x00\x00", 7)) +
        chunkBytes("sPLT", std::string("palette\0\x08", 9) + std::string(6 * 256, '\x02'));
    std::string apngFrames;
    for (std::uint32_t frame = 1; frame < 60; ++frame)
        apngFrames += chunkBytes("fcTL", bigEndianBytes(frame * 2 - 1) + std::string(22, '\0')) +
                      chunkBytes("fdAT", bigEndianBytes(frame * 2) + chunksOf(plain)[1].second);
    cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 240);
    cairo_t* cr = cairo_create(drawn);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string fromCairo;
    cairo_surface_write_to_png_stream(
        drawn,
        [](void* out, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &fromCairo);
    cairo_surface_destroy(drawn);
    const std::function<Rgba(int, int)> blue = [](int, int) { return Rgba{0x33, 0x66, 0xcc, 255}; };
    const struct {
        const char* name;
        std::string png;
        std::function<Rgba(int, int)> colour;
    } cases[] = {
        {"a camera's chunks", rewritten(plain, cameraChunks, 8192, chunkBytes("tEXt", std::string("Comment\0end", 11))),
         testsupport::repeatingRows},
        {"image data in one chunk of over a megabyte", rewritten(large, "", 0, ""), noise},
        {"image data in chunks of a few hundred bytes", rewritten(plain, "", 300, ""), testsupport::repeatingRows},
        {"a phone's split image data", rewritten(plain, chunkBytes("iDOT", std::string(28, '\0')), 4000, ""),
         testsupport::repeatingRows},
        {"an animated PNG",
         rewritten(plain,
                   chunkBytes("acTL", bigEndianBytes(60) + bigEndianBytes(0)) +
                       chunkBytes("fcTL", bigEndianBytes(0) + std::string(22, '\0')),
                   0, apngFrames),
         testsupport::repeatingRows},
        {"gdk-pixbuf's writer", testsupport::pngOf(320, 240, 0x3366ccff), blue},
        {"Cairo's writer", fromCairo, blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = readPictureHeader(c.png);
        ASSERT_TRUE(header);
        const PngDecoded decoded = decodePng(c.png);
        ASSERT_EQ(decoded.fault, PngDecoded::Fault::None);
        int wrong = 0;
        for (int y = 0; y < header->height; ++y)
            for (int x = 0; x < header->width; ++x) {
                const Rgba got = pixelOf(decoded.pixbuf, x, y), want = c.colour(x, y);
                wrong += std::abs(int(got.red) - int(want.red)) > 1 || std::abs(int(got.blue) - int(want.blue)) > 1;
            }
        EXPECT_EQ(wrong, 0);
        g_object_unref(decoded.pixbuf);
        GdkPixbuf* budgeted = decodePictureWithinBudget(c.png);
        EXPECT_TRUE(budgeted) << "a service picture's decode";
        if (budgeted) g_object_unref(budgeted);
        cairo_surface_t* smaller = decodePngScaled(c.png, header->width / 2, header->height / 2);
        EXPECT_TRUE(smaller) << "rows read smaller";
        if (smaller) cairo_surface_destroy(smaller);
        EXPECT_TRUE(redrawSquarePng(c.png, 100).png) << "the picked photo";
    }
}
