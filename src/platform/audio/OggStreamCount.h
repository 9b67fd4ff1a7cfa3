#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace platform {

// The logical streams an Ogg song plays at once, counted from its bytes
// before the demuxer reads them. Each stream opened costs the demuxer a
// state of some 30 KB and playbin a queue thread and a decoder; a song plays
// one. What plays at once is one link: a chained file (a radio recording, an
// album in one file) is links one after another, each opening its streams
// with pages that begin them, one right after the other, before any page of
// its data; the next link's streams replace them. So the bound is on the
// streams one link opens, never on how many links a file has.
//
// Pages are found as the demuxer's own reader finds them: a page is taken
// only whole and with its checksum right, the bytes after it looked at next,
// anything else passed over a byte at a time; so bytes hidden inside a page
// (a page within a page, a damaged header) neither open nor close a link
// here unless they do for the demuxer. Reads come in the order the demuxer
// asks for them: in sequence when the song is pushed to it, anywhere in the
// file when it pulls (it looks for the file's end and its links' bounds);
// a read that does not follow the one before starts afresh, as the demuxer's
// reader does after a seek, and a page cut between two reads that follow
// each other is still seen.
//
// A demuxer that pulls scans the whole file for its links' bounds first and
// keeps every link's streams while it plays (some 35 KB each): what it holds
// at once is then every stream the file opens, so pulled reads are bounded
// as well by the streams begun anywhere in the file, each page that begins
// one counted once by its place.
class OggStreamCount {
public:
    static constexpr std::uint64_t kUnknownOffset = ~std::uint64_t(0);
    // A page's header, its 255 lacing values and their 255 × 255 bytes.
    static constexpr std::size_t kLongestPage = 27 + 255 + 255 * 255;

    // The most streams a pulling demuxer keeps for a file: far more links
    // than a song's 48 MB of real audio holds, some 140 MB of its state.
    static constexpr std::size_t kMaxHeldStreams = 4096;

    explicit OggStreamCount(std::size_t maxStreams, std::size_t maxHeldStreams = kMaxHeldStreams)
        : maxStreams_(maxStreams), maxHeldStreams_(maxHeldStreams) {}

    // The next bytes read, found at offset in the song (kUnknownOffset: right
    // after the previous read). false once a link has opened more streams
    // than the bound, this read included, or once pulled reads have begun
    // more streams than the held bound; it stays so.
    bool read(const std::uint8_t* data, std::size_t size, std::uint64_t offset, bool pulled = false);
    // The most streams one link has opened (at most the bound and one).
    std::size_t streams() const { return mostInALink_; }
    bool overBound() const { return mostInALink_ > maxStreams_ || held_.size() > maxHeldStreams_; }
    // Whether pulled reads have shown a page beginning a stream after the
    // place where a page beginning none was seen: the file holds more than
    // its first link's opening, and a pulling demuxer scans it link by link.
    bool anotherLinkBegun() const { return anotherLinkBegun_; }

private:
    // Takes the whole pages of data; how many of its bytes were used up (the
    // rest may begin a page that is not whole yet).
    // base: where data begins in the song, if the reads were pulled from there.
    std::size_t walk(const std::uint8_t* data, std::size_t size, std::uint64_t base);
    void take(const std::uint8_t* page, std::uint64_t at);

    std::size_t maxStreams_;
    std::size_t maxHeldStreams_;
    std::set<std::uint64_t> held_;  // where the pulled pages that begin streams are, at most maxHeldStreams_ + 1
    std::uint64_t firstDataPage_ = kUnknownOffset;  // the first place a pulled page beginning no stream was seen
    bool anotherLinkBegun_ = false;
    std::size_t mostInALink_ = 0;
    std::vector<std::uint32_t> link_;  // the serials the current link has opened, at most maxStreams_ + 1
    // The bytes of a read that may begin a page, kept until the next read
    // that follows it: less than kLongestPage.
    std::vector<std::uint8_t> pending_;
    std::uint64_t pendingEnd_ = kUnknownOffset;  // where the last read ended
};

}  // namespace platform
