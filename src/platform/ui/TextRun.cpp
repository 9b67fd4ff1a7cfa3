/*
 * Lays out and measures single unwrapped runs of text styled by family, size, weight and slant.
 * describe turns a style into a Pango font description and keeps it in a thread-local map until
 * releaseThreadRunFonts frees it. configureRun applies that description to a layout and resets
 * every layout setting that textlayout::configure may have left on it. The measuring functions
 * reuse the thread's measuring layout under FontCacheLock.
 */
#include "platform/ui/TextRun.h"

#include <pango/pangocairo.h>

#include <map>
#include <tuple>

#include "platform/ui/FontCacheLock.h"
#include "platform/ui/TextLayout.h"

namespace platform {

namespace {

// Serif and Monospace list their own face first, then the CJK face. Sans, and any other value,
// falls back to the shared family list.
const char* families(TextStyle::Family family) {
    switch (family) {
        case TextStyle::Family::Serif: return "DejaVu Serif, WenQuanYi Micro Hei";
        case TextStyle::Family::Monospace: return "DejaVu Sans Mono, WenQuanYi Micro Hei Mono";
        case TextStyle::Family::Sans: break;
    }
    return textlayout::kFamilies;
}

// Font descriptions by style, made once per thread.
using Key = std::tuple<int, double, int, bool>;
thread_local std::map<Key, PangoFontDescription*> cache;

PangoFontDescription* describe(const TextStyle& style) {
    Key key{int(style.family), style.size, style.weight, style.italic};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    PangoFontDescription* d = pango_font_description_from_string(families(style.family));
    pango_font_description_set_absolute_size(d, style.size * PANGO_SCALE);
    // Pango numbers its weights on the same 100–900 scale as CSS (400 normal, 700 bold), so the
    // CSS value passes straight through.
    pango_font_description_set_weight(d, PangoWeight(style.weight));
    pango_font_description_set_style(d, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    cache.emplace(key, d);
    return d;
}

}  // namespace

namespace textlayout {

void releaseThreadRunFonts() {
    for (auto& [key, description] : cache) pango_font_description_free(description);
    cache.clear();
}

void configureRun(PangoLayout* layout, const std::string& utf8, const TextStyle& style) {
    pango_layout_set_font_description(layout, describe(style));
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    // The measuring layout is shared with configure, which may have set a width, height or
    // ellipsizing. Each of these is reset here so a run is never wrapped or cut.
    pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    // In single-paragraph mode a newline is shown as a glyph instead of starting a new line, so
    // the run stays one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
}

}  // namespace textlayout

TextRunMetrics measureTextStyle(const TextStyle& style) {
    textlayout::FontCacheLock fonts;
    PangoLayout* layout = textlayout::measuringLayout();
    textlayout::configureRun(layout, "Hx", style);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    TextRunMetrics metrics;
    // The baseline of "Hx" gives the ascent. The descent is whatever remains of the logical line
    // height below it.
    metrics.ascent = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    metrics.descent = double(logical.height) / PANGO_SCALE - metrics.ascent;
    // The ink height of "x" alone is its drawn height, that is, the x-height.
    textlayout::configureRun(layout, "x", style);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    metrics.xHeight = double(ink.height) / PANGO_SCALE;
    return metrics;
}

double measureTextRun(const std::string& utf8, const TextStyle& style) {
    // Returns before taking the lock or touching the layout.
    if (utf8.empty()) return 0;
    textlayout::FontCacheLock fonts;
    PangoLayout* layout = textlayout::measuringLayout();
    textlayout::configureRun(layout, utf8, style);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

}  // namespace platform
