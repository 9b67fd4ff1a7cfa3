/*
 * Sorts an address string into a web address, a well-formed address of another scheme, or not an
 * address, and resolves references against a base with litehtml. classify first rejects control
 * characters and spaces, then requires a valid scheme name before the first colon. Only for http
 * or https does it parse the address and require "://", a host, and no user part. isWeb is the
 * yes-or-no form of that test.
 */
#include "platform/ui/WebAddress.h"

#include <litehtml/url.h>

#include <algorithm>
#include <cctype>

namespace platform::webaddress {

namespace {

// Bytes up to and including space, and DEL, make the address invalid. The lambda takes unsigned
// char, so bytes above 0x7F are not seen as negative and are not caught.
bool hasForbiddenCharacter(const std::string& address) {
    return std::any_of(address.begin(), address.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "view-source" passes; "1http" fails on its first character.
bool isSchemeName(const std::string& scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

Kind classify(const std::string& address) {
    if (address.empty() || hasForbiddenCharacter(address)) return Kind::Invalid;
    auto colon = address.find(':');
    // The first colon ends the scheme, so "localhost:8080/x" has the scheme "localhost" and comes
    // out as OtherScheme.
    if (colon == std::string::npos || !isSchemeName(address.substr(0, colon))) return Kind::Invalid;
    std::string scheme = lower(address.substr(0, colon));
    if (scheme != "http" && scheme != "https") return Kind::OtherScheme;
    litehtml::url parsed(address);
    const std::string& authority = parsed.authority();
    if (address.compare(colon, 3, "://") != 0 || authority.empty() || authority.front() == ':') return Kind::Invalid;
    // A user part ("name@host") hides the real host from a reader and may carry a password.
    if (authority.find('@') != std::string::npos) return Kind::Invalid;
    return Kind::Web;
}

bool isWeb(const std::string& address) { return classify(address) == Kind::Web; }

std::string resolve(const std::string& base, const std::string& reference) {
    // With no base, a relative reference is returned unchanged and not resolved.
    if (base.empty()) return reference;
    return litehtml::resolve(litehtml::url(base), litehtml::url(reference)).string();
}

}  // namespace platform::webaddress
