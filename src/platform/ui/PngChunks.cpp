#include "platform/ui/PngChunks.h"

#include <cstring>

namespace platform {

void readOnlyPixelChunks(png_structp png) {
    // A negative count: every chunk libpng knows but the five of the
    // pixels, and every unknown one, handled as unknown and never kept.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // Should a chunk still be handled, none is kept in libpng's cache of
    // chunks (one means none), and none inflated past what a picture's
    // own small chunks need.
    png_set_chunk_cache_max(png, 1);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
}

void inflateWithTheLargestWindow(png_structp png) { png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON); }

bool pngRowsAllRead(png_const_structrp png, png_uint_32 height) {
    // Past the last row libpng counts an interlaced picture's pass as the
    // eighth, and another's rows as all of them.
    return height > 0 && (png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= height);
}

void readPngBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<PngByteReader*>(png_get_io_ptr(png));
    if (pngRowsAllRead(png, reader->height)) {
        reader->rowsAllRead = true;
        png_error(png, "every row is read");
    }
    if (reader->bytes.size() - reader->at < length) png_error(png, "the picture is cut short");
    std::memcpy(out, reader->bytes.data() + reader->at, length);
    reader->at += length;
}

void failPngRead(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void ignorePngWarning(png_structp, png_const_charp) {}

}  // namespace platform
