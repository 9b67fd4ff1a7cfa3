#include "platform/audio/ContainerTrackCount.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::size_t kNoHeader = ~std::size_t(0);

constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kSeek = 0x4DBB;
constexpr std::uint32_t kSeekId = 0x53AB;
constexpr std::uint32_t kSeekPosition = 0x53AC;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kCluster = 0x1F43B675;

// The demuxer skips an element by a 32-bit count of its bytes, header and
// body, and looks for tracks past it by a 64-bit one.
constexpr std::uint64_t kLongestSkip = 0xFFFFFFFFu;

// The elements a Segment holds directly: one of them ends a Cluster or a
// Tracks of unknown size, as it does for the demuxer.
bool isSegmentChild(std::uint32_t id) {
    switch (id) {
    case kSeekHead:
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

// An EBML element's header read from bytes held whole.
struct Element {
    enum class Read { Whole, Cut, NoHeader } read = Read::NoHeader;
    std::uint32_t id = 0;
    std::uint64_t size = 0;
    bool unknownSize = false;
    std::size_t headerBytes = 0;
};

Element elementAt(const std::uint8_t* p, std::size_t available) {
    Element e;
    if (available == 0) return e.read = Element::Read::Cut, e;
    if (p[0] == 0) return e;
    const std::size_t idBytes = vintLength(p[0]);
    if (idBytes > 4) return e;
    if (available <= idBytes) return e.read = Element::Read::Cut, e;
    if (p[idBytes] == 0) return e;
    const std::size_t sizeBytes = vintLength(p[idBytes]);
    if (available < idBytes + sizeBytes) return e.read = Element::Read::Cut, e;
    e.id = std::uint32_t(bigEndian(p, idBytes));
    const std::uint64_t valueMask = (std::uint64_t(1) << (7 * sizeBytes)) - 1;
    e.size = bigEndian(p + idBytes, sizeBytes) & valueMask;
    e.unknownSize = e.size == valueMask;
    e.headerBytes = idBytes + sizeBytes;
    e.read = Element::Read::Whole;
    return e;
}

// Calls each(child, its bytes held) for the children of a body held up to
// `available` bytes, as far as they are held and their sizes say. false at
// a child of 4 GiB or more: the demuxer reads an element's children by a
// 32-bit count of their bytes (a child of 2^32 + 32 bytes as one of 32,
// the rest of it taken for the next children), so nothing after it says
// what the demuxer reads.
template <typename Each>
bool forEachChild(const std::uint8_t* body, std::size_t available, Each each) {
    std::size_t at = 0;
    while (at < available) {
        const Element child = elementAt(body + at, available - at);
        if (child.read != Element::Read::Whole) return true;
        if (!child.unknownSize && child.size + child.headerBytes > kLongestSkip) return false;
        const std::size_t held = available - at - child.headerBytes;
        each(child, body + at + child.headerBytes, held);
        if (child.unknownSize || child.size > held) return true;
        at += child.headerBytes + std::size_t(child.size);
    }
    return true;
}

}  // namespace

std::size_t ContainerTrackCount::headerLength() const {
    if (format_ == Format::Mp4) {
        if (head_.size() < 8) return 0;
        // Inside a `moov` the demuxer reads 32-bit sizes only.
        if (!open_.empty()) return 8;
        return bigEndian(head_.data(), 4) == 1 ? 16 : 8;
    }
    if (head_[0] == 0) return kNoHeader;
    const std::size_t idBytes = vintLength(head_[0]);
    if (idBytes > 4) return kNoHeader;
    if (head_.size() <= idBytes) return 0;
    if (head_[idBytes] == 0) return kNoHeader;
    return idBytes + vintLength(head_[idBytes]);
}

std::uint64_t ContainerTrackCount::innerEnd() const {
    return open_.empty() ? kUnknownOffset : open_.back().end;
}

// The demuxer reads a Tracks element or a `moov` whole and goes on at its
// end, whatever its children's sizes say: nothing is passed over past it.
void ContainerTrackCount::passOver(std::uint64_t bodySize) {
    if (at_ + bodySize < at_) {
        lost_ = true;
        return;
    }
    at_ = std::min(at_ + bodySize, innerEnd());
}

ContainerTrackCount::TracksAt* ContainerTrackCount::tracksAt(std::uint64_t at) {
    for (auto& tracks : tracksAt_)
        if (tracks.at == at) return &tracks;
    if (tracksAt_.size() >= kMaxTracksElements) {
        refused_ = true;
        return nullptr;
    }
    tracksAt_.push_back({at, 0, 0});
    return &tracksAt_.back();
}

void ContainerTrackCount::recount() {
    std::size_t total = 0;
    for (const auto& tracks : tracksAt_) total += std::max(tracks.walked, tracks.judged);
    tracks_ = total;
    if (tracks_ > maxTracks_) refused_ = true;
}

void ContainerTrackCount::countEntry(std::uint64_t at) {
    if (format_ == Format::Mp4) {
        ++tracks_;
        if (tracks_ > maxTracks_) refused_ = true;
        return;
    }
    if (TracksAt* tracks = tracksAt(at)) {
        ++tracks->walked;
        recount();
    }
}

void ContainerTrackCount::addPlace(std::uint64_t at) {
    if (std::find(places_.begin(), places_.end(), at) != places_.end()) return;
    if (places_.size() >= kMaxPlacesAhead) {
        refused_ = true;
        return;
    }
    places_.push_back(at);
}

// The element the demuxer parses at a place it jumps to, as far as this
// read holds it: a Tracks element's entries, a SeekHead's places. Whether
// the read held all of it (or no element is there).
bool ContainerTrackCount::judge(const std::uint8_t* element, std::size_t available, std::uint64_t at) {
    const Element e = elementAt(element, available);
    if (e.read == Element::Read::NoHeader) return true;
    if (e.read == Element::Read::Cut) return false;
    const bool whole = !e.unknownSize && e.size <= available - e.headerBytes;
    std::size_t held = available - e.headerBytes;
    if (!e.unknownSize && e.size < held) held = std::size_t(e.size);
    const std::uint8_t* body = element + e.headerBytes;
    if (e.id == kTracks) {
        std::size_t entries = 0;
        if (!forEachChild(body, held, [&](const Element& child, const std::uint8_t*, std::size_t) {
                if (child.id == kTrackEntry) ++entries;
            }))
            refused_ = true;
        if (TracksAt* tracks = tracksAt(at)) {
            tracks->judged = std::max(tracks->judged, entries);
            recount();
        }
        if (whole && e.headerBytes + e.size <= kMostTakenBytes) tracksParsed_ = true;
        return whole;
    }
    if (e.id != kSeekHead) return true;
    const bool readable = forEachChild(body, held, [&](const Element& seek, const std::uint8_t* seekBody,
                                                       std::size_t seekHeld) {
        if (seek.id != kSeek || seek.unknownSize || seek.size > seekHeld) return;
        std::uint64_t id = 0;
        std::uint64_t position = kUnknownOffset;
        if (!forEachChild(seekBody, std::size_t(seek.size), [&](const Element& value, const std::uint8_t* bytes,
                                                                std::size_t valueHeld) {
            if (value.unknownSize || value.size > valueHeld || value.size > 8) return;
            // The demuxer keeps an ID's low 32 bits, whatever its length.
            if (value.id == kSeekId) id = std::uint32_t(bigEndian(bytes, std::size_t(value.size)));
            if (value.id == kSeekPosition) position = bigEndian(bytes, std::size_t(value.size));
        })) {
            refused_ = true;
            return;
        }
        // The demuxer reads the element at a place at once, and parses it
        // only when it is of the kind the entry names: of those, Tracks
        // and SeekHead matter here (a Cluster's place is only noted).
        if ((id != kTracks && id != kSeekHead) || position == kUnknownOffset ||
            segmentStart_ + position < segmentStart_)
            return;
        if (id == kSeekHead && !linkSeekHeads(at, segmentStart_ + position)) return;
        addPlace(segmentStart_ + position);
    });
    if (!readable) refused_ = true;
    return whole;
}

bool ContainerTrackCount::leadsTo(std::uint64_t from, std::uint64_t to) const {
    std::vector<std::uint64_t> next{from};
    std::vector<std::uint64_t> seen;
    while (!next.empty()) {
        const std::uint64_t at = next.back();
        next.pop_back();
        if (at == to) return true;
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        seen.push_back(at);
        for (const auto& link : seekHeadLinks_)
            if (link.from == at) next.push_back(link.to);
    }
    return false;
}

// A SeekHead naming another: the demuxer parses the one named inside the
// one naming it, so one named back (or itself) is parsed without end and
// the demuxer's stack overflows; so does a chain deeper than songs have.
// Whether the place is new to judge (a link seen before names nothing new).
bool ContainerTrackCount::linkSeekHeads(std::uint64_t from, std::uint64_t to) {
    for (const auto& link : seekHeadLinks_)
        if (link.from == from && link.to == to) return false;
    if (leadsTo(to, from) || seekHeadLinks_.size() >= kMaxSeekHeadsNamed) {
        refused_ = true;
        return false;
    }
    seekHeadLinks_.push_back({from, to});
    return true;
}

void ContainerTrackCount::judgePlaces(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    // Judging a SeekHead may name more places: each is judged once a read,
    // and let go once a read held it whole.
    for (std::size_t i = 0; i < places_.size() && !refused_;) {
        const std::uint64_t at = places_[i];
        if (at < offset || at - offset >= size || !judge(data + (at - offset), std::size_t(size - (at - offset)), at)) {
            ++i;
            continue;
        }
        places_.erase(places_.begin() + std::ptrdiff_t(i));
    }
}

void ContainerTrackCount::takeHeader() {
    if (format_ == Format::Mp4) {
        const std::uint32_t type = std::uint32_t(bigEndian(head_.data() + 4, 4));
        const std::uint64_t size = head_.size() == 16 ? bigEndian(head_.data() + 8, 8) : bigEndian(head_.data(), 4);
        takeBox(type, size, head_.size());
        return;
    }
    const Element e = elementAt(head_.data(), head_.size());
    takeMatroska(e.id, e.size, e.unknownSize);
}

void ContainerTrackCount::takeMatroska(std::uint32_t id, std::uint64_t bodySize, bool unknownSize) {
    const std::uint64_t end = unknownSize ? kUnknownOffset : at_ + bodySize;
    // An element of unknown size ends where the next of its parent's (or
    // a new stream's) begins.
    while (!open_.empty() && open_.back().end == kUnknownOffset) {
        const Kind kind = open_.back().kind;
        const bool endsIt = kind == Kind::Segment ? id == kEbmlHeader
                                                  : isSegmentChild(id) || id == kEbmlHeader || id == kSegment;
        if (!endsIt) break;
        open_.pop_back();
    }
    const Kind* in = open_.empty() ? nullptr : &open_.back().kind;
    if (!in && id == kSegment) {
        tracksAt_.clear();  // a new Segment plays with its own tracks
        seekHeadLinks_.clear();
        tracks_ = 0;
        segmentStart_ = at_;
        // The demuxer reads on past the size a Segment declares, taking
        // what follows as the Segment's own elements (its tracks too) until
        // a new stream begins: so does the count.
        open_.push_back({Kind::Segment, kUnknownOffset, headerStart_});
        return;
    }
    if (!unknownSize && bodySize + head_.size() > kLongestSkip) {
        refused_ = true;
        return;
    }
    const bool inSegmentsLevel = in && (*in == Kind::Segment || *in == Kind::Cluster);
    // The demuxer parses a SeekHead wherever its walk meets one, and reads
    // the places it names there and then.
    if (inSegmentsLevel && id == kSeekHead) addPlace(headerStart_);
    // Past a Segment's end too: a pulling demuxer that meets a Cluster
    // before any Tracks looks on for one from element to element, whatever
    // lies between (a new stream's EBML header among them).
    if ((!in || *in == Kind::Segment) && id == kTracks) {
        open_.push_back({Kind::Tracks, end, headerStart_});
        return;
    }
    if (in && *in == Kind::Segment && id == kCluster && unknownSize) {
        open_.push_back({Kind::Cluster, end, headerStart_});
        return;
    }
    if (in && *in == Kind::Tracks && id == kTrackEntry) countEntry(open_.back().start);
    if (unknownSize) {
        // No demuxer passes over an element whose end it cannot know.
        lost_ = true;
        return;
    }
    passOver(bodySize);
}

void ContainerTrackCount::takeBox(std::uint32_t type, std::uint64_t boxSize, std::size_t headerBytes) {
    const bool inMoov = !open_.empty();
    if (inMoov) {
        // The demuxer stops reading a `moov`'s children at one whose size
        // it cannot take (none, a 64-bit one, or past the `moov`'s end),
        // and goes on after the `moov`.
        if (boxSize < headerBytes || boxSize - headerBytes > open_.back().end - at_) {
            at_ = open_.back().end;
            return;
        }
        if (type == fourcc("trak")) countEntry(0);
        // A compressed header is inflated by the demuxer into one of any size.
        if (type == fourcc("cmov")) refused_ = true;
        passOver(boxSize - headerBytes);
        return;
    }
    if (boxSize != 0 && boxSize < headerBytes) {
        lost_ = true;
        return;
    }
    if (type == fourcc("moov")) {
        // A header of a song's size: one running to the file's end is not
        // one an encoder writes, and may be anything long.
        if (boxSize == 0 || boxSize > maxMoovBytes_) {
            refused_ = true;
            return;
        }
        open_.push_back({Kind::Moov, at_ + (boxSize - headerBytes), headerStart_});
        return;
    }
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
    const bool walks = !lost_ && !ended_ && at_ >= offset && at_ - offset < size;
    std::size_t i = walks ? std::size_t(at_ - offset) : size;
    while (i < size && !refused_ && !lost_ && !ended_) {
        // An element read whole ends where it says: a header begun before
        // its end and cut by it is none.
        while (!open_.empty() && open_.back().end != kUnknownOffset && open_.back().end <= at_) {
            // A Segment's Tracks read whole is one the demuxer parsed (one
            // outside a Segment it passes over, unless it looks for one).
            const Open& ending = open_.back();
            if (ending.kind == Kind::Tracks && open_.size() > 1 && ending.end - ending.start <= kMostTakenBytes)
                tracksParsed_ = true;
            open_.pop_back();
            head_.clear();
        }
        if (head_.empty()) headerStart_ = at_;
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
    if (format_ == Format::Matroska) judgePlaces(data, size, offset);
    // Past bytes it cannot read as an element, the demuxer looks on for a
    // Cluster (or, pushed, a Cluster's first child) and goes on from there,
    // parsing what follows as the Segment's: a Tracks the walk no longer
    // sees, if it has parsed none yet. After one, it builds no more.
    if (format_ == Format::Matroska && lost_ && !tracksParsed_) refused_ = true;
    return !refused_;
}

}  // namespace platform
