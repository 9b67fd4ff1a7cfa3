#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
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

void configure(PangoLayout* layout, const std::string& utf8, const Font& font, double maxWidth, int maxLines,
               TextAlignment alignment) {
    pango_layout_set_font_description(layout, describe(font));
    pango_layout_set_attributes(layout, nullptr);  // a styled drawing leaves none behind
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    pango_layout_set_width(layout, maxWidth > 0 ? int(maxWidth * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    bool limited = maxWidth > 0 && maxLines > 0;
    pango_layout_set_ellipsize(layout, limited ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_height(layout, limited ? -maxLines : -1);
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
    pango_layout_get_cursor_pos(layout, int(std::min(index, utf8.size())), &strong, nullptr);
    double height = strong.height > 0 ? double(strong.height) / PANGO_SCALE : font.size * 1.2;
    return Rect(double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE, 0, height);
}

}  // namespace platform::textlayout

namespace platform {

namespace {

Size measureUncached(const std::string& utf8, const Font& font, double maxWidth, int maxLines) {
    textlayout::FontCacheLock fonts;
    PangoLayout* layout = textlayout::measuringLayout();
    textlayout::configure(layout, utf8, font, maxWidth, maxLines);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double w = double(logical.width) / PANGO_SCALE, h = double(logical.height) / PANGO_SCALE;
    if (maxWidth > 0 && w > maxWidth) w = maxWidth;
    return {w, h};
}

}  // namespace

Size measureText(const std::string& utf8, const Font& font, double maxWidth, int maxLines) {
    if (utf8.empty()) return {0, 0};
    // Labels measure their text on every frame drawn; the same text in the
    // same font and width measures the same, so answers are kept (per thread,
    // as the layout is, and forgotten wholesale when there are many).
    constexpr std::size_t kRemembered = 4096;
    thread_local std::unordered_map<std::string, Size> measured;
    // The numbers go in as their bytes: formatting them as text on every
    // call cost more than the lookup.
    std::string key;
    key.reserve(utf8.size() + 2 * sizeof(double) + sizeof(int) + 1);
    auto appendBytes = [&key](const auto& value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        key.append(bytes, sizeof value);
    };
    appendBytes(font.size);
    appendBytes(maxWidth);
    appendBytes(maxLines);
    key.push_back(font.bold ? 'b' : 'r');
    key.append(utf8);
    if (auto found = measured.find(key); found != measured.end()) return found->second;
    if (measured.size() >= kRemembered) measured.clear();
    Size size = measureUncached(utf8, font, maxWidth, maxLines);
    measured.emplace(std::move(key), size);
    return size;
}

}  // namespace platform
