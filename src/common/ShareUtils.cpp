#include "common/ShareUtils.h"

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"

std::string ShareUtils::MD5(const std::string& text) { return platform::md5Hex(text); }

std::string ShareUtils::getCurrentLanguage() {
    auto languages = platform::UserDefaults::standard().objectForKey("AppleLanguages");
    if (languages && languages->is_array() && !languages->empty() && (*languages)[0].is_string())
        return (*languages)[0].get<std::string>();
    return platform::Device::language();
}

std::string ShareUtils::encodeBase64(const std::string& text) { return platform::base64Encode(sanitizeUtf8(text)); }

std::string ShareUtils::sanitizeUtf8(const std::string& text) {
    static const std::string kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        size_t length = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, cp = c & 0x07, min = 0x10000;
        }
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            unsigned char cc = text[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(text, i, length);
            i += length;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}
