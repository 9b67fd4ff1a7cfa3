#include "common/PinYin.h"

#include <optional>

namespace {

// Reads one code point at `pos` and moves past it; nothing for malformed,
// overlong or surrogate encodings, so such text is filed under "#".
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - pos < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += length;
    return cp;
}

// White space and line breaks as the platform's trimming knows them: the
// Unicode space separators, tab and the line and paragraph breaks.
bool isBlankOrLineBreak(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

char PinYin::letterFor(char32_t codePoint) {
    if (codePoint < kFirstCodePoint || codePoint > kLastCodePoint) return '\0';
    return table()[codePoint - kFirstCodePoint];
}

std::string PinYin::getFirstLetter(const std::string& utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto c = decodeUtf8(utf8, pos);
        if (!c) return "#";
        if (isBlankOrLineBreak(*c)) continue;
        // A character beyond the basic plane starts with a surrogate unit,
        // which is neither in the table nor a letter.
        if (const char letter = letterFor(*c)) {
            return std::string(1, static_cast<char>(letter - 'a' + 'A'));
        }
        if (*c >= 'a' && *c <= 'z') return std::string(1, static_cast<char>(*c - 'a' + 'A'));
        if (*c >= 'A' && *c <= 'Z') return std::string(1, static_cast<char>(*c));
        return "#";
    }
    return "#";
}
