// The lyric cache's index file as the cache reads it when it opens.
//
// What it builds: the index's tree (at most one value a byte, ~100 bytes a
// value) and one entry of key and date for each member, so the heap of the
// open, the read and its queues stays under 400 bytes an input byte above a
// cache's fixed cost (queues, its folder's listing).
#include <chrono>

#include "fuzz/FuzzSupport.h"
#include "storage/VelmoCache.h"

namespace {
void open(std::string_view index) {
    const auto directory = fuzzsupport::dataRoot() / "VelmoCache";
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
    fuzzsupport::writeBytes(directory / VelmoCache::kIndexFileName, index);
    auto cache = VelmoCache::create(directory);
    cache->hasCacheForKey("lyric");
    cache->stringForKey("lyric");
    cache->waitUntilIdle();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("lyric cache index")) open(R"({"lyric": 1})");
    fuzzsupport::TimeBudget budget("lyric cache index", std::chrono::milliseconds(3000));
    fuzzsupport::HeapPeak heap;
    open(fuzzsupport::bytesOf(data, size));
    fuzzsupport::expectBuiltWithin("lyric cache index heap", size, heap.bytes(), 400, 1024 * 1024);
    return 0;
}
