/*
 * Decodes UTF-8 through one check, sequenceAt, so decoding, validation and sanitizing agree on
 * what is malformed. A failed sequence has length 0: decodeUtf8At turns it into a one-byte U+FFFD,
 * isValidUtf8 stops, and sanitizeUtf8 writes the replacement and moves on by one byte. The bytes
 * after a bad lead are therefore tried again as starts of their own.
 */
#include "platform/foundation/Utf8.h"

#include <cstdint>

namespace platform {

namespace {

// The well-formed sequence starting at i, or a length of 0.
DecodedCharacter sequenceAt(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    std::uint32_t codePoint;
    std::uint32_t smallest;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        // Continuation bytes (0x80 to 0xBF) and leads from 0xF8 up start no sequence.
        return {0, 0};
    }
    // A sequence cut off by the end of the text is malformed.
    if (i + length > bytes.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the range: C0 80 decodes to 0, which is
    // below 0x80, and F4 90 80 80 decodes to 0x110000.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return {0, 0};
    return {codePoint, length};
}

std::size_t sequenceLength(std::string_view bytes, std::size_t i) { return sequenceAt(bytes, i).length; }

}  // namespace

DecodedCharacter decodeUtf8At(std::string_view bytes, std::size_t at) {
    const DecodedCharacter character = sequenceAt(bytes, at);
    return character.length == 0 ? DecodedCharacter{0xFFFD, 1} : character;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace platform
