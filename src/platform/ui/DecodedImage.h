#pragma once

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image;

// The image's pixels as a Cairo surface, decoded from its bytes on first
// use and kept with the image; a picture of more than kMaxDecodedPixels is
// decoded at a smaller size of its shape (the surface's size, not the
// image's, says which). nullptr when the bytes cannot be decoded or claim
// more pixels than the picture budget. The
// thread that holds the image alone calls this: a loader decodes a fresh
// image on its worker before handing it to the main thread, where drawing
// then finds the pixels ready.
cairo_surface_t* decodedSurface(const Image& image);

}  // namespace platform
