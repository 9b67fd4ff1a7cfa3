// Base64 and UTF-8 helpers, with the properties the callers rely on.
//
// What they build: an encoding takes 4 bytes for every 3 and its padding
// (under 2 times the input and 4 bytes); a decoding at most 3 for every 4;
// a cleaned text replaces each byte that is not UTF-8 by the three bytes of
// U+FFFD, so at most 3 times the input.
#include <chrono>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::TimeBudget budget("base64 and utf-8", std::chrono::milliseconds(2000));
    const auto bytes = fuzzsupport::bytesOf(data, size);
    for (bool urlSafe : {false, true}) {
        if (auto decoded = platform::base64Decode(bytes, urlSafe))
            fuzzsupport::expectBuiltWithin("base64 decoded", size, decoded->size(), 1, 0);
        auto encoded = platform::base64Encode(bytes, urlSafe);
        fuzzsupport::expectBuiltWithin("base64 encoded", size, encoded.size(), 2, 4);
        auto decoded = platform::base64Decode(encoded, urlSafe);
        if (!decoded || *decoded != bytes) std::abort();
    }
    const bool valid = platform::isValidUtf8(bytes);
    auto cleaned = platform::sanitizeUtf8(bytes);
    fuzzsupport::expectBuiltWithin("utf-8 cleaned", size, cleaned.size(), 3, 0);
    if (!platform::isValidUtf8(cleaned)) std::abort();
    if (valid && cleaned != bytes) std::abort();
    return 0;
}
