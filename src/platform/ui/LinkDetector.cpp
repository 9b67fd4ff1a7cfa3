#include "platform/ui/LinkDetector.h"

#include <cctype>

#include "platform/ui/WebAddress.h"

namespace platform {

namespace {

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    // Callers keep at no greater than text.size(), so this cannot underflow; prefix must be
    // lowercase, as only the text's side is folded.
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    return true;
}

// Characters an address is made of: printable ASCII that is no blank, quote
// or angle bracket.
bool isAddressCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != '"' && c != '<' && c != '>' && c != '`' && c != '{' && c != '}' &&
           c != '|' && c != '\\' && c != '^';
}

bool isTrailingPunctuation(char c) {
    return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == ')' ||
           c == ']';
}

// A link may start only where a word starts.
bool startsAWord(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const auto before = static_cast<unsigned char>(text[at - 1]);
    return !(std::isalnum(before) || before == '.' || before == '/' || before == '@' || before == '-');
}

std::size_t prefixLengthAt(std::string_view text, std::size_t at) {
    for (std::string_view prefix : {"https://", "http://", "www."})
        if (startsWithNoCase(text, at, prefix)) return prefix.size();
    return 0;
}

}  // namespace

std::vector<DetectedLink> detectLinks(std::string_view text) {
    std::vector<DetectedLink> links;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t prefix = startsAWord(text, at) ? prefixLengthAt(text, at) : 0;
        if (prefix == 0) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && isAddressCharacter(text[end])) ++end;
        while (end > at + prefix && isTrailingPunctuation(text[end - 1])) --end;
        std::string shown(text.substr(at, end - at));
        std::string address = startsWithNoCase(shown, 0, "www.") ? "http://" + shown : shown;
        if (end > at + prefix && webaddress::isWeb(address)) links.push_back({{at, end - at}, std::move(address)});
        // The scan resumes after the matched bytes even when isWeb rejected them, so no link is
        // sought inside them.
        at = std::max(end, at + 1);
    }
    return links;
}

}  // namespace platform
