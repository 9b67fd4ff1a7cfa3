#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Font.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace platform {

// Pango layouts already laid out for the texts a window draws. Laying text
// out (itemizing, finding fallback faces, shaping) costs far more than
// drawing its glyphs, and a window draws the same label in the same font
// and width frame after frame (a line fading in and out, a list scrolled a
// little); a layout kept from one frame draws the very same glyphs in the
// next. Holds the most recently used layouts, bounded in number (each draw
// looks through them) and in bytes (a layout holds some hundred bytes for
// each byte of text it lays out): the least recently used go first.
class TextLayoutCache {
public:
    explicit TextLayoutCache(PangoContext* context);
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache&) = delete;
    TextLayoutCache& operator=(const TextLayoutCache&) = delete;

    static constexpr std::size_t kMaxEntries = 64;
    // 4 MiB: the 64 layouts of one-line labels (some 8 KiB each) take a
    // tenth of it; boxes filled with long texts (some 90 KiB for a 300 by
    // 400 point box, up to a few MiB for the tallest one) are kept until
    // they reach it.
    static constexpr std::size_t kMaxBytes = std::size_t(4) << 20;
    // What a layout of that many characters holds, estimated from above
    // (measured with the heap: the layout, its lines, runs and glyphs).
    static std::size_t estimatedBytes(std::size_t laidOutCharacters);

    // A layout of utf8 as the painter's text drawing configures it (height:
    // the box's height in points, used when maxLines is 0), owned by the
    // cache and valid until the next call.
    PangoLayout* layout(const std::string& utf8, const Font& font, double width, int maxLines,
                        TextAlignment alignment, double height);
    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    // Everything the layout was made from, small whatever the text's
    // length: the part of the text laid out goes in as its hash and length
    // (the layout itself holds that part, so a hit is checked against it).
    struct Key {
        std::size_t hash = 0;
        std::size_t shown = 0;
        bool cut = false;
        double size = 0;
        bool bold = false;
        double width = 0;
        int maxLines = 0;
        TextAlignment alignment = TextAlignment::Left;
        double height = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        PangoLayout* layout = nullptr;
        std::uint64_t lastUse = 0;
        std::size_t bytes = 0;
    };
    void evictOldest();

    PangoContext* context_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace platform
