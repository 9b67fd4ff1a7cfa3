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

// Now, in seconds since 1970, as "%f" writes it (a new task's post time).
inline std::string nowText() {
    char text[64];
    std::snprintf(text, sizeof text, "%f", platform::RunLoop::main().clock()->secondsSince1970());
    return text;
}

}  // namespace tasktext
