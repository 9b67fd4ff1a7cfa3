#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"

// Small text helpers shared by the task screens.
namespace tasktext {

inline std::string localized(const std::string& key) { return platform::Localization::shared().string(key); }

// A time stamp sent as decimal text (possibly with a fraction); 0 when it is none.
inline double secondsOf(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    char* end = nullptr;
    double value = std::strtod(text->c_str(), &end);
    return end == text->c_str() ? 0 : value;
}

// Length as the platform's text fields count it: UTF-16 units.
inline std::size_t utf16Length(const std::string& utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

// The rule of every text users type into a task screen: at most 139
// characters; a deletion always passes.
inline bool acceptsEdit(std::size_t presentLength, std::size_t location, const std::string& replacement) {
    if (replacement.empty()) return true;
    return !(location >= 140 || presentLength + utf16Length(replacement) >= 140);
}

// Now, in seconds since 1970, as "%f" writes it (a new task's post time).
inline std::string nowText() {
    char text[64];
    std::snprintf(text, sizeof text, "%f", platform::RunLoop::main().clock()->secondsSince1970());
    return text;
}

}  // namespace tasktext
