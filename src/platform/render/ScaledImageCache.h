#pragma once

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// Pictures already scaled to the size they are shown at, in device pixels.
// Scaling a picture with a good filter costs many taps per pixel, and a
// window draws the same picture at the same size frame after frame (a
// button under a pulse, a cover under a shimmering line); a copy made once
// turns each later frame into a plain copy. Holds a few recent sizes,
// bounded in count, in the copies' pixels and in bytes; each entry keeps its
// source alive, so a freed picture's address is never taken for another's,
// and the sources so kept count towards the bytes (a source may be a
// decoded picture of 16 MB shown as a thumbnail, kept after its view went).
class ScaledImageCache {
public:
    ScaledImageCache() = default;
    ~ScaledImageCache();
    ScaledImageCache(const ScaledImageCache&) = delete;
    ScaledImageCache& operator=(const ScaledImageCache&) = delete;

    static constexpr std::size_t kMaxEntries = 24;
    static constexpr long kMaxPixels = 4'000'000;
    // The copies (at most kMaxPixels, 16 MB) and the distinct sources they keep.
    static constexpr std::size_t kMaxBytes = 32 * 1024 * 1024;

    // source scaled to width x height pixels (owned by the cache, valid
    // until the next call); nullptr when it cannot be made.
    cairo_surface_t* scaled(cairo_surface_t* source, int width, int height);
    std::size_t size() const { return entries_.size(); }
    // What the entries keep: the copies and each source once.
    std::size_t bytes() const;

private:
    struct Entry {
        cairo_surface_t* source = nullptr;
        cairo_surface_t* scaled = nullptr;
        int width = 0, height = 0;
        std::uint64_t lastUse = 0;
    };
    // Makes room for a copy of pixels from source; false when it cannot fit at all.
    bool evictFor(cairo_surface_t* source, long pixels);
    std::size_t bytesWith(cairo_surface_t* source, long pixels) const;
    static void release(Entry& entry);

    std::vector<Entry> entries_;
    long pixels_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace platform
