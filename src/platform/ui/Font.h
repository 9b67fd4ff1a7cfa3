#pragma once

#include <string>

namespace platform {

// A font as views ask for it; the renderer maps it to a real face (with a
// CJK fallback so Chinese text draws).
struct Font {
    double size = 17;
    bool bold = false;
    static Font system(double size) { return {size, false}; }
    static Font boldSystem(double size) { return {size, true}; }
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right };

}  // namespace platform
