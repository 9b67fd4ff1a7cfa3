/*
 * Remembers text measurements in a byte-bounded least-recently-used cache. Entries live in a
 * recency list with the most recently used at the front, and an unordered multimap from hash to
 * list iterator finds them. A lookup collects every entry with the query's hash and compares each
 * field, including the whole text, so a hash collision can never return a wrong answer. Lookups
 * and repeat inserts splice the entry to the front; an insert first evicts from the back until the
 * new entry's charge fits under maxBytes_.
 */
#include "platform/ui/TextMeasureCache.h"

#include <functional>

namespace platform {

namespace {

std::size_t standardTextHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

void mix(std::size_t& h, std::size_t value) { h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

// Short strings live inside the string itself; longer ones take a heap
// block of their length and terminator, with the allocator's header,
// rounded to its 16-byte granule.
constexpr std::size_t kInlineText = 15;

}  // namespace

TextMeasureCache::TextMeasureCache(std::size_t maxBytes, TextHash textHash)
    : maxBytes_(maxBytes), textHash_(textHash ? textHash : &standardTextHash) {}

std::size_t TextMeasureCache::entryBytes(std::size_t textBytes) {
    // Texts up to kInlineText bytes cost only the overhead. For longer ones, text plus terminator
    // plus an 8-byte header is rounded up to 16. Example: 16 bytes gives (16+1+8+15)/16*16 = 32,
    // so 224 in all; 60 bytes gives 80, so 272.
    const std::size_t heap = textBytes > kInlineText ? (textBytes + 1 + 8 + 15) / 16 * 16 : 0;
    return kEntryOverhead + heap;
}

// Equal queries give equal hashes, because every field that matches compares is mixed in. bold and
// cut are folded into the size's hash as separate bits.
std::size_t TextMeasureCache::hashOf(const Query& query) const {
    std::size_t h = textHash_(query.text);
    mix(h, query.text.size());
    mix(h, std::hash<double>{}(query.size) ^ (query.bold ? 1 : 0) ^ (query.cut ? 2 : 0));
    mix(h, std::hash<double>{}(query.maxWidth));
    mix(h, std::hash<int>{}(query.maxLines));
    mix(h, std::hash<double>{}(query.maxHeight));
    return h;
}

bool TextMeasureCache::matches(const Entry& entry, const Query& query) {
    return entry.cut == query.cut && entry.size == query.size && entry.bold == query.bold &&
           entry.maxWidth == query.maxWidth && entry.maxLines == query.maxLines &&
           entry.maxHeight == query.maxHeight && entry.text == query.text;
}

std::optional<Size> TextMeasureCache::find(const Query& query) {
    const std::size_t hash = hashOf(query);
    auto [from, to] = index_.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        if (!matches(*it->second, query)) continue;
        // splice moves the list node without invalidating iterators, so the index_ entries
        // pointing at it stay valid.
        recency_.splice(recency_.begin(), recency_, it->second);
        ++hits_;
        return it->second->answer;
    }
    ++misses_;
    return std::nullopt;
}

void TextMeasureCache::insert(const Query& query, Size size) {
    const std::size_t charged = entryBytes(query.text.size());
    // Refused before any eviction, so a text too large for the bound never clears the cache for
    // nothing.
    if (charged > maxBytes_) return;
    const std::size_t hash = hashOf(query);
    auto [from, to] = index_.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        if (!matches(*it->second, query)) continue;
        // The text is equal, so the charge is unchanged and bytes_ is left as it is.
        it->second->answer = size;
        recency_.splice(recency_.begin(), recency_, it->second);
        return;
    }
    while (!recency_.empty() && bytes_ + charged > maxBytes_) evictOldest();
    recency_.push_front(Entry{std::string(query.text), query.cut, query.size, query.bold, query.maxWidth,
                              query.maxLines, query.maxHeight, size, hash});
    index_.emplace(hash, recency_.begin());
    bytes_ += charged;
}

void TextMeasureCache::evictOldest() {
    // Several entries may share this hash, so only the index entry that points at this very node
    // is erased.
    auto oldest = std::prev(recency_.end());
    auto [from, to] = index_.equal_range(oldest->hash);
    for (auto it = from; it != to; ++it) {
        if (it->second != oldest) continue;
        index_.erase(it);
        break;
    }
    // Uncharges exactly what insert charged, since entryBytes depends only on the text's length.
    bytes_ -= entryBytes(oldest->text.size());
    recency_.erase(oldest);
}

}  // namespace platform
