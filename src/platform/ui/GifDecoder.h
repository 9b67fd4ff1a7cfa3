#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/PictureHeader.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

// A GIF is decoded with giflib, record by record, because a GIF's frames
// name their own sizes: a file whose logical screen is 2 x 3 may hold a
// frame of tens of thousands of pixels a side, which a loader that judges
// the screen alone allocates and fills. giflib hands each frame's
// descriptor over before it reads a pixel of its raster, so the frame is
// judged there.
struct GifLimits {
    std::uint64_t maxPixels = kMaxPicturePixels;         // the screen, and each frame read
    std::uint64_t maxDecodedPixels = kMaxDecodedPixels;  // larger screens are decoded smaller
};

struct GifDecoded {
    enum class Fault { None, Unreadable, TooManyPixels, Stopped };
    GdkPixbuf* pixbuf = nullptr;  // a new reference (RGBA), owned by the caller; null on a fault
    Fault fault = Fault::None;
    PictureHeader screen;  // the logical screen, once read
    PictureHeader frame;   // the first frame's descriptor, once read
};

bool isGif(std::string_view bytes);

// The logical screen of GIF bytes, the size the picture is shown at;
// nullopt for bytes giflib cannot open or a screen of no pixels.
std::optional<PictureHeader> readGifScreen(std::string_view bytes);

// The first frame of a GIF, as the picture shows before any animation,
// drawn at its place on the logical screen (transparent around it, cut at
// the screen's edges), at no more than limits.maxDecodedPixels (a larger
// screen is sampled down keeping its shape). Only the first frame is read:
// the records after it are never decoded, so the work is the one frame's
// pixels, which must stay within limits.maxPixels like the screen; a frame
// past it is refused at its descriptor, before any of its raster is read.
// Memory: the decoded picture and one row of the frame. stop is asked
// between rows. A frame whose rows are not all there is refused as
// unreadable.
GifDecoded decodeGif(std::string_view bytes, const GifLimits& limits = {}, const StopDecoding& stop = {});

}  // namespace platform
