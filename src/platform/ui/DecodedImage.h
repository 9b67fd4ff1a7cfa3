#pragma once

#include <cstddef>

#include "platform/ui/PictureHeader.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image;

// The image's pixels as a Cairo surface, decoded from its bytes on first
// use and kept with the image; a picture of more than kMaxDecodedPixels is
// decoded at a smaller size of its shape (the surface's size, not the
// image's, says which). nullptr when the bytes cannot be decoded, claim
// more pixels than the picture budget, or stop answered true (then nothing
// is kept and a later call decodes again). The thread that holds the image
// alone calls this: a loader decodes a fresh image on its worker before
// handing it to the main thread, where drawing then finds the pixels ready.
cairo_surface_t* decodedSurface(const Image& image, const StopDecoding& stop = {});

// For drawing, on the main thread: the pixels when they are ready, else
// nullptr. A picture from outside is never decoded here, whatever it costs:
// the first call starts its decode on a worker and the pixels join the
// image on the main queue, which the next frame sees (decodeState changes,
// and with it the frame's summary). The decode stops when the image is gone
// before it finished. The program's own images (assets) are decoded at once.
cairo_surface_t* surfaceForDrawing(const Image& image);

// The bytes image holds once it has been drawn: its encoded bytes and its
// pixels at the size they are decoded at (four bytes each), decoded or not
// yet, so a cache of images is bounded by what it will really keep. Any thread.
std::size_t memoryCost(const Image& image);

enum class DecodeState { NotStarted, Decoding, Done };
// Main thread (or the image's only holder).
DecodeState decodeState(const Image& image);

}  // namespace platform
