#pragma once

#include <cstddef>
#include <cstdint>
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
class OggStreamCount {
public:
    static constexpr std::uint64_t kUnknownOffset = ~std::uint64_t(0);
    // A page's header, its 255 lacing values and their 255 × 255 bytes.
    static constexpr std::size_t kLongestPage = 27 + 255 + 255 * 255;

    explicit OggStreamCount(std::size_t maxStreams) : maxStreams_(maxStreams) {}

    // The next bytes read, found at offset in the song (kUnknownOffset: right
    // after the previous read). false once a link has opened more streams
    // than the bound, this read included; it stays so.
    bool read(const std::uint8_t* data, std::size_t size, std::uint64_t offset);
    // The most streams one link has opened (at most the bound and one).
    std::size_t streams() const { return mostInALink_; }
    bool overBound() const { return mostInALink_ > maxStreams_; }

private:
    // Takes the whole pages of data; how many of its bytes were used up (the
    // rest may begin a page that is not whole yet).
    std::size_t walk(const std::uint8_t* data, std::size_t size);
    void take(const std::uint8_t* page);

    std::size_t maxStreams_;
    std::size_t mostInALink_ = 0;
    std::vector<std::uint32_t> link_;  // the serials the current link has opened, at most maxStreams_ + 1
    // The bytes of a read that may begin a page, kept until the next read
    // that follows it: less than kLongestPage.
    std::vector<std::uint8_t> pending_;
    std::uint64_t pendingEnd_ = kUnknownOffset;  // where the last read ended
};

}  // namespace platform
