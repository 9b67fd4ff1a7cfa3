#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

// One budget for every picture from outside: a few megabytes of bytes can
// claim gigabytes of pixels, so a picture's size is read from its header and
// judged before anything is decoded.
inline constexpr std::uint64_t kMaxPicturePixels = 16'000'000;
// The bytes of one picture over the network (album art, photos, banners).
inline constexpr std::size_t kMaxPictureBytes = 4 * 1024 * 1024;
// The most pixels a picture is decoded at; a larger one is decoded smaller,
// keeping its shape. No view is larger than the screen (640 x 1136 device
// pixels) and none zooms, so a larger picture is only ever drawn smaller,
// while decoded whole one at the budget held 64 MB of pixels, and twice
// that while they were made ready for drawing.
inline constexpr std::uint64_t kMaxDecodedPixels = 4'000'000;

struct PictureHeader {
    int width = 0;
    int height = 0;
    std::uint64_t pixels() const { return std::uint64_t(width) * std::uint64_t(height); }
};

// The pixel size of PNG, JPEG or GIF bytes, read from their header (a PNG's
// by libpng, its text and other chunks passed over unread; a JPEG's by
// gdk-pixbuf's loader, which is stopped before it sets aside any pixels; a
// GIF's logical screen by giflib); nullopt for other bytes or a header that
// names no size. A GIF's frames name sizes of their own,
// which its decode judges as it meets them.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);

bool withinPixelBudget(const PictureHeader& header, std::uint64_t maxPixels = kMaxPicturePixels);

// Asked between the pieces of a decode (a JPEG's scans, a PNG's rows): true
// when nobody waits for the picture any more, which stops the decode.
using StopDecoding = std::function<bool()>;

// The whole picture decoded, or nullptr when the bytes are no readable
// picture or their header claims more than maxPixels: that loader is stopped
// at the header as well, so a picture is never decoded past the budget.
// A JPEG is refused at its first scan past kMaxJpegScans, counted by the
// decoder as it reads them. A picture of more than
// maxDecodedPixels comes back scaled down to fit them (a JPEG is decoded at
// the smaller size). nullptr as well when stop answered true. The caller
// owns the returned reference.
GdkPixbuf* decodePictureWithinBudget(std::string_view bytes, std::uint64_t maxPixels = kMaxPicturePixels,
                                     std::uint64_t maxDecodedPixels = kMaxDecodedPixels,
                                     const StopDecoding& stop = {});

// What decodePictureWithinBudget is doing in this process: decodes under way
// now and decodes stopped so far, read by tests and figures.
struct PictureDecodeCounts {
    int underWay = 0;
    long stopped = 0;
};
PictureDecodeCounts pictureDecodeCounts();

// The size a picture of header's size is decoded at: its own, or scaled
// down, keeping its shape, to no more than maxDecodedPixels.
PictureHeader decodedSize(const PictureHeader& header, std::uint64_t maxDecodedPixels = kMaxDecodedPixels);

}  // namespace platform
