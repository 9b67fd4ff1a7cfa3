#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/FontCacheLock.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasureCache.h"
#include "platform/ui/TextRun.h"

namespace platform::textlayout {

namespace {

// Font descriptions by (size, weight), made once per thread; let go of by
// releaseThreadText.
thread_local std::map<std::pair<double, bool>, PangoFontDescription*> descriptions;
thread_local PangoLayout* measuring = nullptr;

PangoFontDescription* describe(const Font& font) {
    auto& cache = descriptions;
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

namespace {

// Marks (accents, vowel signs above or below, joiners) have no width of
// their own: they stack on the character before them. This many in a row
// come free with it (a letter of our scripts carries a few at most:
// Vietnamese two, pointed Hebrew three, a Tibetan stack four); each one past
// them counts as a character, so a text of nothing but marks is cut no
// later than five times as far as any other.
constexpr int kFreeMarksInARow = 4;

// The start of the grapheme cluster around the character at `at`, so a cut
// never parts a letter from its marks. Only a window around the cut is
// looked at: a "cluster" longer than that (nothing but marks) is cut where
// the count ended.
std::size_t clusterStart(std::string_view utf8, std::size_t at) {
    constexpr std::size_t kBefore = 128, kAfter = 64;
    auto characterStart = [&](std::size_t i) {
        while (i > 0 && i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) --i;
        return i;
    };
    std::size_t from = characterStart(at > kBefore ? at - kBefore : 0);
    // Flags pair regional indicators from the start of their run, so the
    // window starts where the run does (one longer than this is no text of
    // flags, and may be paired off by one).
    constexpr std::size_t kIndicatorRun = 4096;
    auto indicatorEndsAt = [&](std::size_t i) {
        if (i < 4) return false;
        const gunichar c = g_utf8_get_char_validated(utf8.data() + i - 4, 4);
        return c >= 0x1F1E6 && c <= 0x1F1FF;
    };
    for (std::size_t back = 0; back < kIndicatorRun && indicatorEndsAt(from); back += 4) from -= 4;
    const std::size_t to = at + kAfter >= utf8.size() ? utf8.size() : characterStart(at + kAfter);
    const std::string_view window = utf8.substr(from, to - from);
    if (!g_utf8_validate(window.data(), gssize(window.size()), nullptr)) return at;
    const glong characters = g_utf8_strlen(window.data(), gssize(window.size()));
    std::vector<PangoLogAttr> attrs(std::size_t(characters) + 1);
    pango_get_log_attrs(window.data(), int(window.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    std::size_t best = at;
    glong index = 0;
    for (const char* p = window.data(); p < window.data() + window.size(); p = g_utf8_next_char(p), ++index) {
        const std::size_t offset = from + std::size_t(p - window.data());
        if (offset > at) break;
        // The window's own start is a boundary only where the text starts.
        if (attrs[std::size_t(index)].is_cursor_position && (index > 0 || from == 0)) best = offset;
    }
    return best > 0 ? best : at;  // a text that is one cluster so far is cut within it
}

}  // namespace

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
    // Every character counted takes a byte at least.
    if (utf8.size() <= characters) return utf8.size();
    std::size_t counted = 0;
    int marksInARow = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) continue;  // within a character
        const gunichar c = g_utf8_get_char_validated(utf8.data() + at, gssize(utf8.size() - at));
        const bool mark = c < 0xFFFFFFFEu && g_unichar_iszerowidth(c);
        marksInARow = mark ? marksInARow + 1 : 0;
        if (mark && marksInARow <= kFreeMarksInARow) continue;
        if (counted == characters) return clusterStart(utf8, at);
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
    if (measuring == nullptr) {
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        prepareContext(context);
        measuring = pango_layout_new(context);
        g_object_unref(context);
    }
    return measuring;
}

void releaseThreadText() {
    FontCacheLock fonts;
    if (measuring != nullptr) g_object_unref(measuring);
    measuring = nullptr;
    for (auto& [key, description] : descriptions) pango_font_description_free(description);
    descriptions.clear();
    releaseThreadRunFonts();
    // The thread's own font map, with the fonts it holds.
    pango_cairo_font_map_set_default(nullptr);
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

// Each thread measures with its own layout, and keeps its own answers.
TextMeasureCache& measured() {
    thread_local TextMeasureCache cache;
    return cache;
}

}  // namespace

TextMeasureStats textMeasureStats() {
    const TextMeasureCache& cache = measured();
    return {cache.hits(), cache.misses(), cache.entries(), cache.bytes()};
}

Size measureText(const std::string& utf8, const Font& font, double maxWidth, int maxLines, double maxHeight) {
    if (utf8.empty()) return {0, 0};
    // Labels measure their text on every frame drawn, and a list measures
    // every row's text whenever it is reloaded: the same text in the same
    // font and box measures the same, so answers are kept.
    const std::size_t shown = textlayout::shownLength(utf8, font, maxWidth, maxLines, maxHeight);
    const TextMeasureCache::Query query{std::string_view(utf8).substr(0, shown),
                                        shown < utf8.size(),
                                        font.size,
                                        font.bold,
                                        maxWidth,
                                        maxLines,
                                        maxHeight};
    if (auto found = measured().find(query)) return *found;
    const Size size = measureUncached(utf8, font, maxWidth, maxLines, maxHeight);
    measured().insert(query, size);
    return size;
}

}  // namespace platform
