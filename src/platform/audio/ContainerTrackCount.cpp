#include "platform/audio/ContainerTrackCount.h"

namespace platform {

namespace {

constexpr std::size_t kNoHeader = ~std::size_t(0);

constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kCluster = 0x1F43B675;

// The elements a Segment holds directly: one of them ends a Cluster or a
// Tracks of unknown size, as it does for the demuxer.
bool isSegmentChild(std::uint32_t id) {
    switch (id) {
    case 0x114D9B74:  // SeekHead
    case 0x1549A966:  // Info
    case kTracks:
    case 0x1043A770:  // Chapters
    case kCluster:
    case 0x1C53BB6B:  // Cues
    case 0x1941A469:  // Attachments
    case 0x1254C367:  // Tags
        return true;
    default:
        return false;
    }
}

constexpr std::uint32_t fourcc(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// An EBML number's length from its first byte: its leading zeros and one.
std::size_t vintLength(std::uint8_t first) {
    std::size_t length = 1;
    for (std::uint8_t mark = 0x80; mark && !(first & mark); mark >>= 1) ++length;
    return length;
}

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

}  // namespace

std::size_t ContainerTrackCount::headerLength() const {
    if (format_ == Format::Mp4) {
        if (head_.size() < 8) return 0;
        return bigEndian(head_.data(), 4) == 1 ? 16 : 8;
    }
    if (head_[0] == 0) return kNoHeader;
    const std::size_t idBytes = vintLength(head_[0]);
    if (idBytes > 4) return kNoHeader;
    if (head_.size() <= idBytes) return 0;
    if (head_[idBytes] == 0) return kNoHeader;
    return idBytes + vintLength(head_[idBytes]);
}

void ContainerTrackCount::passOver(std::uint64_t bodySize) {
    if (at_ + bodySize < at_) {
        lost_ = true;
        return;
    }
    at_ += bodySize;
}

void ContainerTrackCount::count() {
    ++tracks_;
    if (tracks_ > maxTracks_) refused_ = true;
}

void ContainerTrackCount::takeHeader() {
    if (format_ == Format::Mp4) {
        const std::uint32_t type = std::uint32_t(bigEndian(head_.data() + 4, 4));
        const std::uint64_t size = head_.size() == 16 ? bigEndian(head_.data() + 8, 8) : bigEndian(head_.data(), 4);
        takeBox(type, size, head_.size());
        return;
    }
    const std::size_t idBytes = vintLength(head_[0]);
    const std::uint32_t id = std::uint32_t(bigEndian(head_.data(), idBytes));
    const std::size_t sizeBytes = head_.size() - idBytes;
    std::uint64_t size = bigEndian(head_.data() + idBytes, sizeBytes);
    const std::uint64_t valueBits = 7 * sizeBytes;
    size &= (std::uint64_t(1) << valueBits) - 1;
    takeMatroska(id, size, size == (std::uint64_t(1) << valueBits) - 1);
}

void ContainerTrackCount::takeMatroska(std::uint32_t id, std::uint64_t bodySize, bool unknownSize) {
    const std::uint64_t end = unknownSize ? kUnknownOffset : at_ + bodySize;
    // An element of unknown size ends where the next of its parent's (or
    // a new stream's) begins.
    while (!open_.empty() && open_.back().end == kUnknownOffset) {
        const Kind kind = open_.back().kind;
        const bool endsIt = kind == Kind::Segment ? id == kEbmlHeader || id == kSegment
                                                  : isSegmentChild(id) || id == kEbmlHeader || id == kSegment;
        if (!endsIt) break;
        open_.pop_back();
    }
    const Kind* in = open_.empty() ? nullptr : &open_.back().kind;
    if (!in && id == kSegment) {
        tracks_ = 0;  // a new Segment plays with its own tracks
        // The demuxer reads on past the size a Segment declares, taking
        // what follows as the Segment's own elements (its tracks too) until
        // a new stream begins: so does the count.
        open_.push_back({Kind::Segment, kUnknownOffset});
        return;
    }
    if (in && *in == Kind::Segment && id == kTracks) {
        open_.push_back({Kind::Tracks, end});
        return;
    }
    if (in && *in == Kind::Segment && id == kCluster && unknownSize) {
        open_.push_back({Kind::Cluster, end});
        return;
    }
    if (in && *in == Kind::Tracks && id == kTrackEntry) count();
    if (unknownSize) {
        // No demuxer passes over an element whose end it cannot know.
        lost_ = true;
        return;
    }
    passOver(bodySize);
}

void ContainerTrackCount::takeBox(std::uint32_t type, std::uint64_t boxSize, std::size_t headerBytes) {
    if (boxSize != 0 && boxSize < headerBytes) {
        lost_ = true;
        return;
    }
    const bool inMoov = !open_.empty();
    if (!inMoov && type == fourcc("moov")) {
        // A header of a song's size: one running to the file's end is not
        // one an encoder writes, and may be anything long.
        if (boxSize == 0 || boxSize > maxMoovBytes_) {
            refused_ = true;
            return;
        }
        open_.push_back({Kind::Moov, at_ + (boxSize - headerBytes)});
        return;
    }
    if (inMoov && type == fourcc("trak")) count();
    // A compressed header is inflated by the demuxer into one of any size.
    if (inMoov && type == fourcc("cmov")) refused_ = true;
    if (boxSize == 0) {
        ended_ = true;  // the box runs to the file's end: no box follows it
        return;
    }
    passOver(boxSize - headerBytes);
}

bool ContainerTrackCount::read(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    if (refused_) return false;
    if (offset == kUnknownOffset) offset = lastEnd_;
    lastEnd_ = offset + size;
    if (lost_ || ended_ || at_ < offset || at_ - offset >= size) return true;
    std::size_t i = std::size_t(at_ - offset);
    while (i < size && !refused_ && !lost_ && !ended_) {
        if (head_.empty())
            while (!open_.empty() && open_.back().end != kUnknownOffset && open_.back().end <= at_) open_.pop_back();
        head_.push_back(data[i]);
        ++i;
        ++at_;
        const std::size_t length = headerLength();
        if (length == kNoHeader) {
            lost_ = true;
            break;
        }
        if (length == 0 || head_.size() < length) continue;
        takeHeader();
        head_.clear();
        if (at_ - offset >= size) break;
        i = std::size_t(at_ - offset);
    }
    return !refused_;
}

}  // namespace platform
