#include "platform/render/TextLayoutCache.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "platform/ui/FontCacheLock.h"
#include "platform/ui/TextLayout.h"

namespace platform {

TextLayoutCache::TextLayoutCache(PangoContext* context) : context_(context) {
    g_object_ref(context_);
    entries_.reserve(kMaxEntries);
}

TextLayoutCache::~TextLayoutCache() {
    textlayout::FontCacheLock fonts;
    for (auto& entry : entries_) g_object_unref(entry.layout);
    g_object_unref(context_);
}

PangoLayout* TextLayoutCache::layout(const std::string& utf8, const Font& font, double width, int maxLines,
                                     TextAlignment alignment, double height) {
    // The height only shapes the text when the lines are not counted.
    const double byHeight = maxLines <= 0 && height > 0 ? height : 0.0;
    const std::size_t shown = textlayout::shownLength(utf8, font, width, maxLines, byHeight);
    const std::string_view laidOut = std::string_view(utf8).substr(0, shown);
    const Key key{std::hash<std::string_view>{}(laidOut),
                  shown,
                  shown < utf8.size(),
                  font.size,
                  font.bold,
                  width,
                  maxLines,
                  alignment,
                  byHeight};

    ++clock_;
    for (auto& entry : entries_) {
        if (entry.key == key && std::string_view(pango_layout_get_text(entry.layout)).substr(0, shown) == laidOut) {
            entry.lastUse = clock_;
            return entry.layout;
        }
    }
    PangoLayout* made = pango_layout_new(context_);
    textlayout::configure(made, utf8, font, width, maxLines, alignment, byHeight);
    // The one just made is kept even when it alone is over the bound: it is
    // what the caller draws.
    const std::size_t charged = estimatedBytes(std::size_t(g_utf8_strlen(pango_layout_get_text(made), -1)));
    while (!entries_.empty() && (entries_.size() >= kMaxEntries || bytes_ + charged > kMaxBytes)) evictOldest();
    entries_.push_back(Entry{key, made, clock_, charged});
    bytes_ += charged;
    return made;
}

std::size_t TextLayoutCache::estimatedBytes(std::size_t laidOutCharacters) {
    // Measured: 5.7 to 7.1 KiB for a short label, 18 bytes a character of Latin
    // text, 13 of Chinese, 19 of letters with marks; some 30 with the
    // shaping caches many long texts grow in a fresh process.
    constexpr std::size_t kLayout = 8 * 1024, kPerCharacter = 32;
    return kLayout + kPerCharacter * laidOutCharacters;
}

void TextLayoutCache::evictOldest() {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    g_object_unref(oldest->layout);
    bytes_ -= oldest->bytes;
    entries_.erase(oldest);
}

}  // namespace platform
