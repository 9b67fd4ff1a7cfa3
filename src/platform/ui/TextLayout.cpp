#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ui/FontCacheLock.h"
#include "platform/ui/Painter.h"

namespace platform::textlayout {

namespace {

// Font descriptions by (size, weight), made once per thread.
PangoFontDescription* describe(const Font& font) {
    thread_local std::map<std::pair<double, bool>, PangoFontDescription*> cache;
    auto key = std::make_pair(font.size, font.bold);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    PangoFontDescription* d = pango_font_description_from_string(kFamilies);
    pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    cache.emplace(key, d);
    return d;
}

}  // namespace

void prepareContext(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

std::size_t shownLength(std::string_view utf8, const Font& font, double maxWidth, int maxLines, double maxHeight) {
    constexpr double kNarrowestAdvance = 0.25;  // em: 'i', 'l', '.', a space
    constexpr double kShortestLine = 1.0;       // em
    const double em = std::max(font.size, 1.0);
    const double width = maxWidth > 0 ? std::min(maxWidth, kLargestTextExtent) : kLargestTextExtent;
    const double height = maxHeight > 0 ? std::min(maxHeight, kLargestTextExtent) : kLargestTextExtent;
    // A glyph cut by the edge and the line's break come on top of the full ones.
    const double perLine = std::floor(width / (em * kNarrowestAdvance)) + 2;
    double lines = std::ceil(height / (em * kShortestLine)) + 1;
    if (maxLines > 0 && (maxWidth > 0 || maxLines == 1)) lines = std::min(lines, double(maxLines));
    const auto characters = static_cast<std::size_t>(lines * perLine);
    if (utf8.size() <= characters) return utf8.size();
    std::size_t counted = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) continue;  // within a character
        if (counted == characters) return at;
        ++counted;
    }
    return utf8.size();
}

void configure(PangoLayout* layout, const std::string& utf8, const Font& font, double maxWidth, int maxLines,
               TextAlignment alignment, double maxHeight) {
    pango_layout_set_font_description(layout, describe(font));
    pango_layout_set_attributes(layout, nullptr);  // a styled drawing leaves none behind
    const std::size_t shown = shownLength(utf8, font, maxWidth, maxLines, maxHeight);
    if (shown < utf8.size()) {
        // Said, not silent: the text goes on past what is laid out.
        std::string cut = utf8.substr(0, shown) + "\u2026";
        pango_layout_set_text(layout, cut.data(), int(cut.size()));
    } else {
        pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    }
    pango_layout_set_width(layout, maxWidth > 0 ? int(maxWidth * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    bool limited = maxWidth > 0 && maxLines > 0;
    pango_layout_set_ellipsize(layout, limited ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_height(layout, limited ? -maxLines : -1);
    if (maxLines <= 0 && maxHeight > 0) {
        // As many lines as the height holds, the last one ellipsised.
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout, int(maxHeight * PANGO_SCALE));
    }
    pango_layout_set_single_paragraph_mode(layout, maxLines == 1);
    PangoAlignment a = alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER
                       : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, a);
}

PangoLayout* measuringLayout() {
    thread_local PangoLayout* layout = [] {
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        prepareContext(context);
        PangoLayout* l = pango_layout_new(context);
        g_object_unref(context);
        return l;
    }();
    return layout;
}

std::optional<std::size_t> characterIndexAt(const std::string& utf8, const Font& font, double maxWidth, Point point) {
    if (utf8.empty() || point.x < 0 || point.y < 0) return std::nullopt;
    FontCacheLock fonts;
    PangoLayout* layout = measuringLayout();
    configure(layout, utf8, font, maxWidth, 0);
    int index = 0;
    int trailing = 0;
    if (!pango_layout_xy_to_index(layout, int(point.x * PANGO_SCALE), int(point.y * PANGO_SCALE), &index, &trailing))
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

Rect caretRect(const std::string& utf8, const Font& font, double maxWidth, std::size_t index) {
    FontCacheLock fonts;
    PangoLayout* layout = measuringLayout();
    configure(layout, utf8, font, maxWidth, 0);
    PangoRectangle strong;
    const std::size_t laidOut = std::strlen(pango_layout_get_text(layout));
    pango_layout_get_cursor_pos(layout, int(std::min({index, utf8.size(), laidOut})), &strong, nullptr);
    double height = strong.height > 0 ? double(strong.height) / PANGO_SCALE : font.size * 1.2;
    return Rect(double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE, 0, height);
}

}  // namespace platform::textlayout

namespace platform {

namespace {

Size measureUncached(const std::string& utf8, const Font& font, double maxWidth, int maxLines, double maxHeight) {
    textlayout::FontCacheLock fonts;
    PangoLayout* layout = textlayout::measuringLayout();
    textlayout::configure(layout, utf8, font, maxWidth, maxLines, TextAlignment::Left, maxHeight);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double w = double(logical.width) / PANGO_SCALE, h = double(logical.height) / PANGO_SCALE;
    if (maxWidth > 0 && w > maxWidth) w = maxWidth;
    return {w, h};
}

// What a measurement depends on, small whatever the text's length: the
// text's part that is laid out goes in as its hash and length.
struct MeasureKey {
    std::size_t hash = 0;
    std::size_t shown = 0;
    bool cut = false;
    double size = 0;
    bool bold = false;
    double maxWidth = 0;
    int maxLines = 0;
    double maxHeight = 0;
    bool operator==(const MeasureKey&) const = default;
};

struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey& key) const {
        std::size_t h = key.hash;
        auto mix = [&h](std::size_t value) { h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(key.shown);
        mix(std::hash<double>{}(key.size) ^ (key.bold ? 1 : 0) ^ (key.cut ? 2 : 0));
        mix(std::hash<double>{}(key.maxWidth));
        mix(std::hash<int>{}(key.maxLines));
        mix(std::hash<double>{}(key.maxHeight));
        return h;
    }
};

}  // namespace

Size measureText(const std::string& utf8, const Font& font, double maxWidth, int maxLines, double maxHeight) {
    if (utf8.empty()) return {0, 0};
    // Labels measure their text on every frame drawn; the same text in the
    // same font and box measures the same, so answers are kept (per thread,
    // as the layout is, and forgotten wholesale when there are many).
    constexpr std::size_t kRemembered = 4096;
    thread_local std::unordered_map<MeasureKey, Size, MeasureKeyHash> measured;
    const std::size_t shown = textlayout::shownLength(utf8, font, maxWidth, maxLines, maxHeight);
    const MeasureKey key{std::hash<std::string_view>{}(std::string_view(utf8).substr(0, shown)),
                         shown,
                         shown < utf8.size(),
                         font.size,
                         font.bold,
                         maxWidth,
                         maxLines,
                         maxHeight};
    if (auto found = measured.find(key); found != measured.end()) return found->second;
    if (measured.size() >= kRemembered) measured.clear();
    Size size = measureUncached(utf8, font, maxWidth, maxLines, maxHeight);
    measured.emplace(key, size);
    return size;
}

}  // namespace platform
