/*
 * Simulates a capture device for tests. start stores the handlers, and each push builds a
 * fixed-size chunk, meters it and calls the chunk handler synchronously on the caller's thread.
 * mutex_ guards state and counters, and deliveryMutex_ is held through a whole delivery so that
 * stop can wait for one in flight. Handlers are copied out under mutex_ and called outside it, so
 * a handler may call back into the source.
 */
#include "platform/audio/ManualCaptureSource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

bool ManualCaptureSource::start(ChunkHandler onChunk, ErrorHandler onError) {
    std::lock_guard lock(mutex_);
    ++starts_;
    // A queued failure is consumed by one start and still counted in starts_, even when the source
    // is already running.
    if (!failNext_.empty()) {
        lastError_ = std::move(failNext_);
        failNext_.clear();
        return false;
    }
    if (running_) {
        lastError_ = "capture already running";
        return false;
    }
    onChunk_ = std::move(onChunk);
    onError_ = std::move(onError);
    running_ = true;
    return true;
}

void ManualCaptureSource::stop() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    // Wait for a chunk being delivered on another thread; from inside the
    // handler itself, the current chunk simply finishes.
    if (deliveringThread_.load() != std::this_thread::get_id()) std::lock_guard delivery(deliveryMutex_);
    // The handlers are kept until the next start: a chunk being delivered on
    // this very thread still holds its copy.
}

bool ManualCaptureSource::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::string ManualCaptureSource::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void ManualCaptureSource::failNextStart(std::string message) {
    std::lock_guard lock(mutex_);
    failNext_ = message.empty() ? "capture failed" : std::move(message);
}

bool ManualCaptureSource::pushChunk(std::string_view bytes) {
    std::lock_guard delivery(deliveryMutex_);
    ChunkHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return false;
        handler = onChunk_;
        ++delivered_;
    }
    // The zeroed buffer pads short input with silence: 10 bytes are followed by kCaptureChunkBytes
    // - 10 zeros.
    std::uint8_t chunk[kCaptureChunkBytes] = {};
    std::memcpy(chunk, bytes.data(), std::min(bytes.size(), kCaptureChunkBytes));
    meter_.measure(chunk, kCaptureChunkBytes);
    deliveringThread_.store(std::this_thread::get_id());
    if (handler) handler(chunk, kCaptureChunkBytes);
    deliveringThread_.store(std::thread::id());
    return true;
}

int ManualCaptureSource::pushPcm(std::string_view pcm) {
    int n = 0;
    for (std::size_t at = 0; at < pcm.size(); at += kCaptureChunkBytes)
        if (pushChunk(pcm.substr(at, kCaptureChunkBytes))) ++n;
    return n;
}

int ManualCaptureSource::pushConstant(int n, std::int16_t sample) {
    std::string chunk(kCaptureChunkBytes, '\0');
    for (std::size_t i = 0; i < kCaptureChunkBytes; i += 2) {
        // Samples are written little-endian: -2 is 0xFFFE, stored as 0xFE then 0xFF.
        chunk[i] = char(std::uint16_t(sample) & 0xff);
        chunk[i + 1] = char(std::uint16_t(sample) >> 8);
    }
    int delivered = 0;
    for (int i = 0; i < n; ++i)
        if (pushChunk(chunk)) ++delivered;
    return delivered;
}

int ManualCaptureSource::pushNumbered(int n) {
    int delivered = 0;
    for (int i = 0; i < n; ++i) {
        std::int16_t number;
        {
            std::lock_guard lock(mutex_);
            // The number advances even when the push is refused because the source is stopped.
            number = std::int16_t(nextNumber_++);
        }
        std::string chunk(kCaptureChunkBytes, '\0');
        for (std::size_t k = 0; k < kCaptureChunkBytes; k += 2) {
            chunk[k] = char(std::uint16_t(number) & 0xff);
            chunk[k + 1] = char(std::uint16_t(number) >> 8);
        }
        if (pushChunk(chunk)) ++delivered;
    }
    return delivered;
}

void ManualCaptureSource::raiseError(const std::string& message) {
    ErrorHandler handler;
    {
        std::lock_guard lock(mutex_);
        lastError_ = message;
        handler = onError_;
    }
    if (handler) handler(message);
}

int ManualCaptureSource::chunksDelivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

int ManualCaptureSource::startCount() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

}  // namespace platform
