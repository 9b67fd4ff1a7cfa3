#pragma once

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image;

// The image's pixels as a Cairo surface, decoded from its bytes with
// gdk-pixbuf on first use and kept with the image; nullptr when the bytes
// cannot be decoded.
cairo_surface_t* decodedSurface(const Image& image);

}  // namespace platform
