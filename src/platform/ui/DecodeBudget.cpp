#include "platform/ui/DecodeBudget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

// How often a waiting decode asks whether anyone still wants it.
constexpr auto kStopCheck = std::chrono::milliseconds(20);

struct Budget {
    std::mutex mutex;
    std::condition_variable freed;
    std::uint64_t held = 0;
    std::uint64_t peak = 0;
};

Budget& budget() {
    static Budget shared;
    return shared;
}

}  // namespace

void DecodeLease::release() noexcept {
    if (pixels_ == 0) return;
    Budget& b = budget();
    {
        std::lock_guard lock(b.mutex);
        b.held -= pixels_;
    }
    pixels_ = 0;
    b.freed.notify_all();
}

std::optional<DecodeLease> leaseDecodePixels(std::uint64_t pixels, const StopDecoding& stop) {
    const std::uint64_t wanted = std::clamp<std::uint64_t>(pixels, 1, kMaxPixelsDecodingAtOnce);
    Budget& b = budget();
    std::unique_lock lock(b.mutex);
    // The program's own pictures (assets) are the only ones decoded on the
    // main thread, small and at once: they never wait for a worker's decode,
    // which would hold the screen still.
    const bool waits = !RunLoop::main().isMainThread();
    while (waits && b.held > 0 && b.held + wanted > kMaxPixelsDecodingAtOnce) {
        if (stop) {
            // Asked without the lock: it is the caller's code.
            lock.unlock();
            const bool unwanted = stop();
            lock.lock();
            if (unwanted) return std::nullopt;
            if (b.held == 0 || b.held + wanted <= kMaxPixelsDecodingAtOnce) break;
        }
        b.freed.wait_for(lock, kStopCheck);
    }
    b.held += wanted;
    b.peak = std::max(b.peak, b.held);
    return DecodeLease(wanted);
}

DecodePixelCounts decodePixelCounts() {
    Budget& b = budget();
    std::lock_guard lock(b.mutex);
    return {b.held, b.peak};
}

void resetDecodePixelPeak() {
    Budget& b = budget();
    std::lock_guard lock(b.mutex);
    b.peak = b.held;
}

}  // namespace platform
