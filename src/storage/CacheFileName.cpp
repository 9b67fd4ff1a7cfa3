#include "storage/CacheFileName.h"

#include <cctype>

#include "common/FileNameEncoding.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Utf8.h"

namespace {

bool mustEncode(std::string_view key, size_t i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '%') return true;
    // A leading dot would make "." and ".." (and hidden files); a dot that
    // starts the temporary marker would make a name start-up cleans away.
    if (c == '.') return i == 0 || key.substr(i).rfind(CacheFileName::kTemporaryMarker, 0) == 0;
    return false;
}


}  // namespace

std::optional<std::string> CacheFileName::forKey(std::string_view key) {
    if (key.empty() || !platform::isValidUtf8(key)) return std::nullopt;
    std::string name = escapeForFileName(key, FileNameEscape::PercentHex, mustEncode);
    if (name.size() > kMaxLength) return std::nullopt;
    // The atomic writer's temporary file adds its marker and 16 digits; a
    // name without room for them could never be written, so it goes by its
    // digest. Encoding never makes "%%", so such a name is no other key's.
    if (name.size() + kTemporarySuffixLength > kMaxLength) return "%%" + platform::sha256Hex(key);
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
