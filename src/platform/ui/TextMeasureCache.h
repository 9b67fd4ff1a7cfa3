#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ui/Geometry.h"

namespace platform {

// measureText's remembered answers. A list of rows is measured again
// whenever it is reloaded, and the labels measure their text on every frame
// drawn: the same text in the same font and box measures the same. Entries
// are told apart by their whole text (the part laid out), never by a hash
// alone, and the least recently used go first once the entries' bytes would
// pass the bound.
class TextMeasureCache {
public:
    // What a measurement depends on. text is the part of the text that is
    // laid out (textlayout::shownLength); cut says a "…" follows it.
    struct Query {
        std::string_view text;
        bool cut = false;
        double size = 0;
        bool bold = false;
        double maxWidth = 0;
        int maxLines = 0;
        double maxHeight = 0;
    };
    using TextHash = std::size_t (*)(std::string_view);

    // 4 MiB: some 20,000 answers for one-line texts of up to 60 bytes (a row
    // of a list, a lyric line), so a long list is measured once, not at each
    // reload; a thread that measures little holds only what it measured.
    static constexpr std::size_t kDefaultMaxBytes = std::size_t(4) << 20;
    // What an entry costs besides its text's own bytes: the entry, its place
    // in the recency list and in the index, and the allocator's headers.
    static constexpr std::size_t kEntryOverhead = 192;

    explicit TextMeasureCache(std::size_t maxBytes = kDefaultMaxBytes, TextHash textHash = nullptr);
    TextMeasureCache(const TextMeasureCache&) = delete;
    TextMeasureCache& operator=(const TextMeasureCache&) = delete;

    // The answer for query if remembered (it becomes the most recently used).
    std::optional<Size> find(const Query& query);
    // Remembers size for query, forgetting the least recently used answers
    // that keep it over its bound. An answer bigger than the whole bound is
    // not kept.
    void insert(const Query& query, Size size);

    std::size_t entries() const { return recency_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t maxBytes() const { return maxBytes_; }
    std::size_t hits() const { return hits_; }
    std::size_t misses() const { return misses_; }

    // The bytes an entry for a text of that many bytes is charged.
    static std::size_t entryBytes(std::size_t textBytes);

private:
    struct Entry {
        std::string text;
        bool cut = false;
        double size = 0;
        bool bold = false;
        double maxWidth = 0;
        int maxLines = 0;
        double maxHeight = 0;
        Size answer;
        std::size_t hash = 0;
    };
    using Recency = std::list<Entry>;  // most recently used first

    std::size_t hashOf(const Query& query) const;
    static bool matches(const Entry& entry, const Query& query);
    void evictOldest();

    std::size_t maxBytes_;
    TextHash textHash_;
    Recency recency_;
    std::unordered_multimap<std::size_t, Recency::iterator> index_;
    std::size_t bytes_ = 0;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
};

}  // namespace platform
