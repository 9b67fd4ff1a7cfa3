#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/PictureHeader.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

struct PngLimits {
    std::uint64_t maxPixels = kMaxPicturePixels;  // the picture as its header states it
    std::uint64_t maxDecodedPixels = kMaxDecodedPixels;  // larger ones come back smaller
};

struct PngDecoded {
    enum class Fault { None, Unreadable, TooManyPixels, Stopped };
    GdkPixbuf* pixbuf = nullptr;  // a new reference, owned by the caller; null on a fault
    Fault fault = Fault::None;
    PictureHeader header;  // the size the header states, once read
};

// The size a PNG's header states, read by libpng up to its first image
// data, every chunk but the pixels' own passed over unread (PngChunks.h);
// nullopt for bytes that are no readable PNG or a size of zero.
std::optional<PictureHeader> readPngHeader(std::string_view bytes);

// Decodes PNG bytes with libpng itself: the header judged against
// limits.maxPixels and the picture's pixels leased from the decodes' budget
// before any exist, then the rows (each pass of an interlaced picture)
// into one picture of the header's size, stop asked between rows; text,
// profile and every other chunk not of the pixels are never inflated nor
// kept. The picture comes back RGBA, at most limits.maxDecodedPixels
// (scaled down keeping its shape). A file cut short before its last row
// is unreadable; nothing past the last row is read.
PngDecoded decodePng(std::string_view bytes, const PngLimits& limits = {}, const StopDecoding& stop = {});

}  // namespace platform
