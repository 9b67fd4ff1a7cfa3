#include "storage/CacheFileName.h"

#include <cctype>

namespace {

bool mustEncode(std::string_view key, size_t i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '%') return true;
    // A leading dot would make "." and ".." (and hidden files); a dot that
    // starts the temporary marker would make a name start-up cleans away.
    if (c == '.') return i == 0 || key.substr(i).rfind(CacheFileName::kTemporaryMarker, 0) == 0;
    return false;
}

// The index keeps keys as JSON text, which must be UTF-8.
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        unsigned long point = length == 1 ? c : c & (0x7f >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            point = (point << 6) | (next & 0x3f);
        }
        static constexpr unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> CacheFileName::forKey(std::string_view key) {
    if (key.empty() || !isValidUtf8(key)) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    name.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (mustEncode(key, i)) {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 0xf];
        } else {
            name += static_cast<char>(c);
        }
    }
    if (name.size() > kMaxLength) return std::nullopt;
    return name;
}

bool CacheFileName::isLeftoverTemporary(std::string_view fileName) {
    // "<name>.tmp-" followed by 16 hexadecimal digits.
    constexpr size_t kSuffixDigits = 16;
    size_t at = fileName.rfind(kTemporaryMarker);
    if (at == std::string_view::npos) return false;
    std::string_view digits = fileName.substr(at + kTemporaryMarker.size());
    if (digits.size() != kSuffixDigits) return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}
