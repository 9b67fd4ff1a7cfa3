/*
 * Keeps scaled copies of cairo image surfaces, keyed by source pointer and target size. A repeated
 * request gets the stored copy back. Otherwise the least recently used entries are evicted until
 * the count, pixel and byte limits allow a new copy, which is then painted. Each entry holds its
 * own reference to its source and drops it with the copy.
 */
#include "platform/render/ScaledImageCache.h"

#include <cairo.h>

#include <algorithm>

namespace {

// Stride times rows, so any row padding counts too.
std::size_t surfaceBytes(cairo_surface_t* surface) {
    return std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(cairo_image_surface_get_height(surface));
}

}  // namespace

namespace platform {

ScaledImageCache::~ScaledImageCache() {
    for (auto& entry : entries_) release(entry);
}

void ScaledImageCache::release(Entry& entry) {
    cairo_surface_destroy(entry.scaled);
    cairo_surface_destroy(entry.source);
}

cairo_surface_t* ScaledImageCache::scaled(cairo_surface_t* source, int width, int height) {
    const long pixels = long(width) * long(height);
    // Pixels are multiplied as long, so for example 70000 x 70000 cannot overflow int before being
    // compared with kMaxPixels.
    if (!source || width <= 0 || height <= 0 || pixels > kMaxPixels) return nullptr;
    // Every call ticks the clock, so lastUse orders entries by their latest request.
    ++clock_;
    for (auto& entry : entries_) {
        if (entry.source == source && entry.width == width && entry.height == height) {
            entry.lastUse = clock_;
            return entry.scaled;
        }
    }
    const int sourceWidth = cairo_image_surface_get_width(source);
    const int sourceHeight = cairo_image_surface_get_height(source);
    if (sourceWidth <= 0 || sourceHeight <= 0) return nullptr;
    if (!evictFor(source, pixels)) return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    // The same filter and edge as drawing it scaled in place.
    cairo_t* cr = cairo_create(copy);
    cairo_scale(cr, double(width) / sourceWidth, double(height) / sourceHeight);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    // The entry takes its own reference to source, dropped in release. pixels_ stays the sum of
    // width times height over all entries.
    entries_.push_back({cairo_surface_reference(source), copy, width, height, clock_});
    pixels_ += pixels;
    return copy;
}

std::size_t ScaledImageCache::bytes() const { return bytesWith(nullptr, 0); }

std::size_t ScaledImageCache::bytesWith(cairo_surface_t* source, long pixels) const {
    // The planned copy counts at 4 bytes a pixel (ARGB32) because its stride is not known yet. A
    // source shared by several entries counts once.
    std::size_t total = std::size_t(pixels) * 4;
    std::vector<cairo_surface_t*> sources;
    if (source) sources.push_back(source);
    for (const auto& entry : entries_) {
        total += surfaceBytes(entry.scaled);
        if (std::find(sources.begin(), sources.end(), entry.source) == sources.end()) sources.push_back(entry.source);
    }
    for (auto* kept : sources) total += surfaceBytes(kept);
    return total;
}

bool ScaledImageCache::evictFor(cairo_surface_t* source, long pixels) {
    // A copy that could never fit is not made: it is drawn the plain way.
    if (std::size_t(pixels) * 4 + surfaceBytes(source) > kMaxBytes) return false;
    // Removes the least recently used entry, one at a time, until a new entry keeps all three
    // limits. An empty list ends the loop.
    while (!entries_.empty() && (entries_.size() >= kMaxEntries || pixels_ + pixels > kMaxPixels ||
                                 bytesWith(source, pixels) > kMaxBytes)) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        pixels_ -= long(oldest->width) * long(oldest->height);
        release(*oldest);
        entries_.erase(oldest);
    }
    return true;
}

}  // namespace platform
