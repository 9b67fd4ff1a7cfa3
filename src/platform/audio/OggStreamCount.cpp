#include "platform/audio/OggStreamCount.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kHeaderBytes = 27;
constexpr std::uint8_t kBeginsStream = 0x02;

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The format's checksum (polynomial 0x04c11db7, no reflection), over the
// page with its own checksum field taken as zero.
bool checksumHolds(const std::uint8_t* page, std::size_t length) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    }
    return crc == littleEndian32(page + 22);
}

}  // namespace

void OggStreamCount::take(const std::uint8_t* page, std::uint64_t at) {
    // A page that does not begin a stream ends the opening of a link: the
    // next page that begins one opens the next link.
    if (!(page[5] & kBeginsStream)) {
        link_.clear();
        if (at != kUnknownOffset) firstDataPage_ = std::min(firstDataPage_, at);
        return;
    }
    if (at != kUnknownOffset) {
        held_.insert(at);
        if (at > firstDataPage_) anotherLinkBegun_ = true;
    }
    const std::uint32_t serial = littleEndian32(page + 14);
    if (std::find(link_.begin(), link_.end(), serial) == link_.end()) link_.push_back(serial);
    mostInALink_ = std::max(mostInALink_, link_.size());
}

std::size_t OggStreamCount::walk(const std::uint8_t* data, std::size_t size, std::uint64_t base) {
    std::size_t at = 0;
    while (at < size && !overBound()) {
        const auto* o = static_cast<const std::uint8_t*>(std::memchr(data + at, 'O', size - at));
        if (!o) return size;
        at = std::size_t(o - data);
        const std::size_t left = size - at;
        if (left < 4) return std::memcmp(data + at, "OggS", left) == 0 ? at : size;
        if (std::memcmp(data + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        if (left < kHeaderBytes) return at;
        const std::size_t segments = data[at + 26];
        if (left < kHeaderBytes + segments) return at;
        std::size_t length = kHeaderBytes + segments;
        for (std::size_t i = 0; i < segments; ++i) length += data[at + kHeaderBytes + i];
        if (left < length) return at;
        if (!checksumHolds(data + at, length)) {
            ++at;
            continue;
        }
        take(data + at, base == kUnknownOffset ? kUnknownOffset : base + at);
        at += length;
    }
    return size;
}

bool OggStreamCount::read(const std::uint8_t* data, std::size_t size, std::uint64_t offset, bool pulled) {
    if (overBound()) return false;
    // A read whose place is not known, or after one whose place was not, is
    // taken to follow on. One that does not starts afresh, as the demuxer's
    // reader does after a seek; the link's streams seen so far stay counted
    // (a stream seen again counts once).
    const bool follows = offset == kUnknownOffset || pendingEnd_ == kUnknownOffset || offset == pendingEnd_;
    if (!follows) pending_.clear();
    const std::uint64_t start = offset == kUnknownOffset ? pendingEnd_ : offset;
    const std::uint64_t base =
        !pulled || start == kUnknownOffset || start < pending_.size() ? kUnknownOffset : start - pending_.size();
    if (pending_.empty()) {
        const std::size_t used = walk(data, size, base);
        pending_.assign(data + used, data + size);
    } else {
        pending_.insert(pending_.end(), data, data + size);
        const std::size_t used = walk(pending_.data(), pending_.size(), base);
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(used));
    }
    if (overBound()) pending_ = {};
    pendingEnd_ = start == kUnknownOffset ? kUnknownOffset : start + size;
    return !overBound();
}

}  // namespace platform
