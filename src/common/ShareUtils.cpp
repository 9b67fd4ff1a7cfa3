/*
 * Thin helpers that hand hashing, Base64 and UTF-8 clean-up to the platform, and read the
 * preferred language from the user defaults.
 */
#include "common/ShareUtils.h"

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Utf8.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"

std::string ShareUtils::MD5(const std::string& text) { return platform::md5Hex(text); }

std::string ShareUtils::getCurrentLanguage() {
    auto languages = platform::UserDefaults::standard().objectForKey("AppleLanguages");
    // Only a non-empty array whose first element is a string is used.
    if (languages && languages->is_array() && !languages->empty() && (*languages)[0].is_string())
        return (*languages)[0].get<std::string>();
    // Otherwise the device's language is used instead.
    return platform::Device::language();
}

// Sanitised first, so the encoded bytes are always valid UTF-8.
std::string ShareUtils::encodeBase64(const std::string& text) { return platform::base64Encode(platform::sanitizeUtf8(text)); }

