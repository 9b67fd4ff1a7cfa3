// Lyric files as the player reads them, and the line it highlights.
#include "fuzz/FuzzSupport.h"
#include "player/LyricItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto item = LyricItem::parseLyric(fuzzsupport::bytesOf(data, size));
    for (long at : {0L, 1L, 500L, 99999999L, -1L}) item.indexOfFirstLineFrom(at);
    return 0;
}
