// Base64 and UTF-8 helpers, with the properties the callers rely on.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = fuzzsupport::bytesOf(data, size);
    for (bool urlSafe : {false, true}) {
        platform::base64Decode(bytes, urlSafe);
        auto encoded = platform::base64Encode(bytes, urlSafe);
        auto decoded = platform::base64Decode(encoded, urlSafe);
        if (!decoded || *decoded != bytes) std::abort();
    }
    const bool valid = platform::isValidUtf8(bytes);
    auto cleaned = platform::sanitizeUtf8(bytes);
    if (!platform::isValidUtf8(cleaned)) std::abort();
    if (valid && cleaned != bytes) std::abort();
    return 0;
}
