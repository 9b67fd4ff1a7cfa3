#pragma once

#include <string>

typedef struct _PangoLayout PangoLayout;

namespace platform {

// A run of text in one style, as web pages ask for it: any size, weight and
// slant, in a sans, serif or monospace face. Every face falls back to the
// CJK font, so Chinese text draws.
struct TextStyle {
    enum class Family { Sans, Serif, Monospace };
    Family family = Family::Sans;
    double size = 16;  // points
    int weight = 400;  // 100..900, as CSS counts
    bool italic = false;
    bool operator==(const TextStyle&) const = default;
};

// Vertical measures of a style's line, in points.
struct TextRunMetrics {
    double ascent = 0;
    double descent = 0;
    double xHeight = 0;
    double height() const { return ascent + descent; }
};

TextRunMetrics measureTextStyle(const TextStyle& style);
// Advance width of one line of text, in points.
double measureTextRun(const std::string& utf8, const TextStyle& style);

namespace textlayout {
// Sets a layout up for one unwrapped line in the style; shared by measuring
// and the renderer so both agree to the point.
void configureRun(PangoLayout* layout, const std::string& utf8, const TextStyle& style);
// Lets go of this thread's font descriptions for runs (see releaseThreadText).
void releaseThreadRunFonts();
}  // namespace textlayout

}  // namespace platform
