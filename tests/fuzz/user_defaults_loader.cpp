// The stored preferences file as the program loads it, read and written back.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::dataRoot();
    auto& defaults = platform::UserDefaults::standard();
    fuzzsupport::writeBytes(defaults.filePath(), fuzzsupport::bytesOf(data, size));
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
    return 0;
}
