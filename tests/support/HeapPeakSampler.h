#pragma once

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace testsupport {

// The most heap in use at once while the sampler lives, above what was in
// use when it began: glibc's counters of the arena in use and of the blocks
// it mapped on their own (a picture's pixels are such blocks), read every
// millisecond from a thread of its own, so a library's allocations count as
// well as ours. A block that lives less than a millisecond may go unseen;
// a picture's pixels live while they are filled, far longer.
class HeapPeakSampler {
public:
    HeapPeakSampler() : start_(inUse()), peak_(start_) {
        thread_ = std::thread([this] {
            while (!done_.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~HeapPeakSampler() { stop(); }
    HeapPeakSampler(const HeapPeakSampler&) = delete;
    HeapPeakSampler& operator=(const HeapPeakSampler&) = delete;

    // Stops sampling; the peak keeps its value.
    void stop() {
        if (done_.exchange(true)) return;
        thread_.join();
        sample();
    }
    std::size_t bytes() const { return peak_.load() > start_ ? peak_.load() - start_ : 0; }

    static std::size_t inUse() {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

private:
    void sample() {
        const std::size_t now = inUse();
        std::size_t peak = peak_.load();
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
        }
    }

    std::size_t start_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace testsupport
