/*
 * Implements the shared block's reference count and counters: make hands out the first reference
 * and bumps the publishing atomic that Use reads with acquire ordering, and release frees the
 * block when the count falls from one to zero. Byte checks are plain atomics; Ogg reads are
 * serialised by a mutex.
 */
#include "platform/audio/PipelineWatch.h"

#include <algorithm>
#include <memory>

namespace platform {

std::atomic<unsigned long> PipelineWatch::published_{0};

PipelineWatch* PipelineWatch::make(std::int64_t maxBytes, std::size_t maxOggStreams) {
    auto* watch = std::unique_ptr<PipelineWatch>(new PipelineWatch(maxBytes, maxOggStreams)).release();
    published_.fetch_add(1, std::memory_order_release);
    return watch;
}

PipelineWatch* PipelineWatch::retain() {
    references_.fetch_add(1, std::memory_order_acq_rel);
    return this;
}

void PipelineWatch::release(gpointer watch) {
    if (!watch) return;
    auto* self = static_cast<PipelineWatch*>(watch);
    // fetch_sub returns the count before the decrement, so only the thread that took it from 1 to
    // 0 deletes the block.
    if (self->references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::unique_ptr<PipelineWatch> last(self);
}

void PipelineWatch::releaseClosure(gpointer watch, GClosure*) { release(watch); }

// fetch_add returns the total before this call; with 40 MB counted, 10 more against a 48 MB limit
// gives 50 MB and false.
bool PipelineWatch::countBytes(std::int64_t bytes) { return bytesRead_.fetch_add(bytes) + bytes <= maxBytes_; }

bool PipelineWatch::reachBytes(std::int64_t end) {
    std::int64_t furthest = furthestRead_.load();
    // On failure compare_exchange_weak reloads furthest, so the loop ends once end is stored or
    // another thread stored something at least as far.
    while (end > furthest && !furthestRead_.compare_exchange_weak(furthest, end)) {
    }
    return std::max(furthest, end) <= maxBytes_;
}

bool PipelineWatch::readOgg(const std::uint8_t* data, std::size_t size, std::uint64_t offset, bool pulled) {
    std::lock_guard guard(oggMutex_);
    return ogg_.read(data, size, offset, pulled);
}

bool PipelineWatch::oggAnotherLinkBegun() {
    std::lock_guard guard(oggMutex_);
    return ogg_.anotherLinkBegun();
}

}  // namespace platform
