#include "settings/EditLimit.h"

#include <algorithm>
#include <vector>

namespace {

// Decodes UTF-8 into code points; a malformed byte counts as one U+FFFD.
std::vector<char32_t> codePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            if (extra != 0) {
                out.push_back(0xFFFD);
                ++i;
                continue;
            }
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

std::size_t EditLimit::utf16Length(const std::string& utf8) {
    std::size_t n = 0;
    for (char32_t cp : codePoints(utf8)) n += cp > 0xFFFF ? 2 : 1;
    return n;
}

bool EditLimit::accepts(const std::string& current, std::size_t byteLocation, const std::string& replacement,
                        std::size_t limit) {
    if (replacement.empty()) return true;
    std::size_t location = utf16Length(current.substr(0, std::min(byteLocation, current.size())));
    return location < limit && utf16Length(current) + utf16Length(replacement) < limit;
}

long EditLimit::utf16Sum(const std::string& utf8) {
    long sum = 0;
    for (char32_t cp : codePoints(utf8)) {
        if (cp > 0xFFFF) {
            char32_t v = cp - 0x10000;
            sum += static_cast<long>(0xD800 + (v >> 10)) + static_cast<long>(0xDC00 + (v & 0x3FF));
        } else {
            sum += static_cast<long>(cp);
        }
    }
    return sum;
}
