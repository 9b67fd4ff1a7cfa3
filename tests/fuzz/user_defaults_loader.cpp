// The stored preferences file as the program loads it, read and written back.
//
// What it builds: the file's tree (at most one value a byte, ~100 bytes a
// value), the copies the lookups hand out, and the file written back (about
// its own size, values of the tree written compactly), so the heap stays
// under 400 bytes an input byte above a fixed cost.
#include <chrono>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/UserDefaults.h"

namespace {
void load(std::string_view bytes) {
    auto& defaults = platform::UserDefaults::standard();
    fuzzsupport::writeBytes(defaults.filePath(), bytes);
    defaults.reload();
    for (const char* key : {"uid", "AppleLanguages", "repeatMode", "a"}) {
        defaults.objectForKey(key);
        defaults.stringForKey(key, "");
        defaults.integerForKey(key, 0);
        defaults.doubleForKey(key, 0);
        defaults.boolForKey(key, false);
    }
    defaults.setObject("fuzz", 1);
    defaults.synchronize();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::dataRoot();
    if (!fuzzsupport::warmedUp("user defaults")) load(R"({"uid": "u1"})");
    fuzzsupport::TimeBudget budget("user defaults", std::chrono::milliseconds(3000));
    fuzzsupport::HeapPeak heap;
    load(fuzzsupport::bytesOf(data, size));
    fuzzsupport::expectBuiltWithin("user defaults heap", size, heap.bytes(), 400, 1024 * 1024);
    return 0;
}
