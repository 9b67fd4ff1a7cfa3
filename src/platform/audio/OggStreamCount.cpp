#include "platform/audio/OggStreamCount.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint8_t kBeginsStream = 0x02;

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

void OggStreamCount::note(std::uint32_t serial) {
    if (overBound()) return;
    if (std::find(serials_.begin(), serials_.end(), serial) == serials_.end()) serials_.push_back(serial);
}

void OggStreamCount::scan(const std::uint8_t* data, std::size_t size, std::size_t starts) {
    if (size < kHeaderBytes) return;
    starts = std::min(starts, size - kHeaderBytes + 1);
    const std::uint8_t* at = data;
    const std::uint8_t* end = data + starts;
    while (at < end && !overBound()) {
        at = static_cast<const std::uint8_t*>(std::memchr(at, 'O', std::size_t(end - at)));
        if (!at) return;
        // "OggS", stream structure version 0, the header type's "first page" bit.
        if (std::memcmp(at, "OggS", 4) == 0 && at[4] == 0 && (at[5] & kBeginsStream))
            note(littleEndian32(at + 14));
        ++at;
    }
}

bool OggStreamCount::read(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    if (overBound()) return false;
    // A read whose place is not known, or after one whose place was not,
    // is taken to follow on: joining two reads that do not can only see a
    // header too many, never miss one.
    const bool follows = offset == kUnknownOffset || tailEnd_ == kUnknownOffset || offset == tailEnd_;
    if (follows && tailSize_ > 0) {
        // Headers that begin in the previous read's last bytes.
        std::array<std::uint8_t, 2 * (kHeaderBytes - 1)> seam{};
        std::memcpy(seam.data(), tail_.data(), tailSize_);
        const std::size_t taken = std::min(size, kHeaderBytes - 1);
        std::memcpy(seam.data() + tailSize_, data, taken);
        scan(seam.data(), tailSize_ + taken, tailSize_);
    }
    scan(data, size, size);
    // What this read leaves for the next: its last bytes, after the old tail's when it is short.
    std::array<std::uint8_t, kHeaderBytes - 1> next{};
    std::size_t nextSize = 0;
    if (size >= tail_.size()) {
        std::memcpy(next.data(), data + size - tail_.size(), tail_.size());
        nextSize = tail_.size();
    } else {
        const std::size_t kept = follows ? std::min(tailSize_, tail_.size() - size) : 0;
        std::memcpy(next.data(), tail_.data() + tailSize_ - kept, kept);
        std::memcpy(next.data() + kept, data, size);
        nextSize = kept + size;
    }
    tail_ = next;
    tailSize_ = nextSize;
    const std::uint64_t start = offset == kUnknownOffset ? tailEnd_ : offset;
    tailEnd_ = start == kUnknownOffset ? kUnknownOffset : start + size;
    return !overBound();
}

}  // namespace platform
