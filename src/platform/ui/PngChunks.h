#pragma once

#include <png.h>

#include <cstddef>
#include <string_view>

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

// A zlib stream names the window its data refers back into, and some
// encoders name one smaller than their data uses: zlib then refuses the
// data ("invalid distance too far back"), while browsers and gdk-pixbuf
// draw the picture. Every reader of outside PNGs tells libpng to inflate
// image data with the largest window deflate has (32 KiB) whatever the
// stream names; it costs the same fixed 32 KiB a stream naming it does.
void inflateWithTheLargestWindow(png_structp png);

// Having read a picture's last row, libpng goes on inflating whatever
// deflated data follows in its image data, to the stream's end, asking no
// one: a 4 MB file can hold gigabytes there behind a picture of a few
// pixels, a quarter of a minute of a decode's thread. A reader's read
// function asks this before it hands libpng more bytes and, once it holds,
// ends the read (libpng's error) instead: the picture's rows are all in.
// height is the picture's, as its header states it.
bool pngRowsAllRead(png_const_structrp png, png_uint_32 height);

// Outside bytes handed to libpng as its read function (readPngBytes): the
// read fails on bytes cut short, and ends once every row is in.
struct PngByteReader {
    std::string_view bytes;
    std::size_t at = 0;
    png_uint_32 height = 0;    // once the header is read
    bool rowsAllRead = false;  // the read ended there, every row in
};
void readPngBytes(png_structp png, png_bytep out, png_size_t length);

// The caller hears of a failure by its result; nothing is printed.
[[noreturn]] void failPngRead(png_structp png, png_const_charp);
// Odd chunks and the like are no reason to refuse a picture.
void ignorePngWarning(png_structp, png_const_charp);

}  // namespace platform
