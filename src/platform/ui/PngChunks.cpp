#include "platform/ui/PngChunks.h"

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

}  // namespace platform
