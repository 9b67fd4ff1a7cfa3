// The lyric cache's index file as the cache reads it when it opens.
#include "fuzz/FuzzSupport.h"
#include "storage/VelmoCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto directory = fuzzsupport::dataRoot() / "VelmoCache";
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
    fuzzsupport::writeBytes(directory / VelmoCache::kIndexFileName, fuzzsupport::bytesOf(data, size));
    auto cache = VelmoCache::create(directory);
    cache->hasCacheForKey("lyric");
    cache->stringForKey("lyric");
    cache->waitUntilIdle();
    return 0;
}
