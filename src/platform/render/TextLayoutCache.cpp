#include "platform/render/TextLayoutCache.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

#include "platform/ui/FontCacheLock.h"
#include "platform/ui/TextLayout.h"

namespace platform {

namespace {

template <typename T>
void appendBytes(std::string& key, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

}  // namespace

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
    const bool byHeight = maxLines <= 0 && height > 0;
    std::string key;
    key.reserve(utf8.size() + 40);
    appendBytes(key, font.size);
    appendBytes(key, font.bold);
    appendBytes(key, width);
    appendBytes(key, maxLines);
    appendBytes(key, alignment);
    appendBytes(key, byHeight ? height : 0.0);
    key.append(utf8);

    ++clock_;
    for (auto& entry : entries_) {
        if (entry.key == key) {
            entry.lastUse = clock_;
            return entry.layout;
        }
    }
    PangoLayout* made = pango_layout_new(context_);
    textlayout::configure(made, utf8, font, width, maxLines, alignment);
    if (byHeight) {
        // As many lines as the height holds, the last one ellipsised.
        pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(made, int(height * PANGO_SCALE));
    }
    if (entries_.size() >= kMaxEntries) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        g_object_unref(oldest->layout);
        entries_.erase(oldest);
    }
    entries_.push_back(Entry{std::move(key), made, clock_});
    return made;
}

}  // namespace platform
