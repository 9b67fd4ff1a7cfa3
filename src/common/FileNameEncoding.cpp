/*
 * Copies text byte by byte into a file name, replacing each byte the caller's predicate picks with
 * the form the chosen escape names.
 */
#include "common/FileNameEncoding.h"

std::string escapeForFileName(std::string_view text, FileNameEscape how,
                              const std::function<bool(std::string_view, std::size_t)>& mustEscape) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    std::string name;
    name.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        // With no predicate nothing is escaped and the text comes back unchanged.
        if (!mustEscape || !mustEscape(text, at)) {
            name += static_cast<char>(c);
            continue;
        }
        switch (how) {
        case FileNameEscape::PercentHex:
            name += '%';
            // High nibble first, then low: '/' (0x2F) becomes "%2F".
            name += kUpper[c >> 4];
            name += kUpper[c & 0xf];
            break;
        case FileNameEscape::LowerHex:
            name += kLower[c >> 4];
            name += kLower[c & 0xf];
            break;
        case FileNameEscape::Underscore:
            name += '_';
            break;
        }
    }
    return name;
}
