/*
 * Converts between filesystem paths and file URLs. Encoding percent-escapes every byte other than
 * letters, digits and "/-_.~". Decoding accepts a file URL, with its scheme in any case and an
 * optional localhost host, or a bare absolute path.
 */
#include "player/AudioAddress.h"

#include <cctype>

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower((unsigned char)text[i]) != prefix[i]) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string AudioAddress::fileURLWithPath(const std::filesystem::path& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            url.push_back(char(c));
        else {
            url.push_back('%');
            // High nibble, then low: a space (0x20) becomes %20.
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

bool AudioAddress::isFileURL(const std::string& url) { return pathOfFileURL(url).has_value(); }

std::optional<std::filesystem::path> AudioAddress::pathOfFileURL(const std::string& url) {
    // A leading slash is taken as a path as it stands, with no percent-decoding.
    if (!url.empty() && url.front() == '/') return std::filesystem::path(url);
    if (!startsWithNoCase(url, "file://")) return std::nullopt;
    std::string rest = url.substr(7);
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // A '%' without two hex digits after it, or too near the end, is kept literally.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
            if (hi >= 0 && lo >= 0) {
                char c = char(hi * 16 + lo);
                if (c == '\0') return std::nullopt;  // no path holds a NUL
                path.push_back(c);
                i += 2;
                continue;
            }
        }
        // Checked after decoding, so an encoded %3F stays in the path while a literal '?' or '#'
        // ends it.
        if (rest[i] == '?' || rest[i] == '#') break;
        path.push_back(rest[i]);
    }
    return std::filesystem::path(path);
}

