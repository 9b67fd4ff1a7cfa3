#pragma once

#include <png.h>

namespace platform {

// The most bytes libpng may set aside for one chunk it handles: the pixels'
// own small chunks (a palette of 768 bytes, its transparency) fit many
// times over; the image data is read in pieces of its own, not bounded here.
inline constexpr png_alloc_size_t kMaxPngChunkBytes = 64 * 1024;

// libpng inflates and keeps every text, colour-profile and palette-hint
// chunk (zTXt, iTXt, iCCP, sPLT, ...) before the first row, whatever the
// picture's size: a few kilobytes of tiny picture can hold hundreds of
// chunks of megabytes each once inflated. No decode of ours uses them, so
// every reader of outside PNGs tells libpng, before it reads a chunk, to
// pass over every chunk but those that make the pixels (IHDR, PLTE, tRNS,
// IDAT, IEND) without inflating or keeping it, and to keep no chunk for
// later: each passed chunk costs one read of its bytes for their checksum.
void readOnlyPixelChunks(png_structp png);

}  // namespace platform
