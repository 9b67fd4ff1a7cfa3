#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The logical streams an Ogg song opens, counted from its bytes before the
// demuxer reads them. Each stream opened (a page that begins one, told by
// its serial number) costs the demuxer a state of some 30 KB and playbin a
// queue thread and a decoder; a song plays one. Reads come in the order the
// demuxer asks for them: in sequence when the song is pushed to it, anywhere
// in the file when it pulls (it looks for the file's end and its chains);
// a page header cut between two reads that follow each other is still seen.
class OggStreamCount {
public:
    static constexpr std::uint64_t kUnknownOffset = ~std::uint64_t(0);

    explicit OggStreamCount(std::size_t maxStreams) : maxStreams_(maxStreams) {}

    // The next bytes read, found at offset in the song (kUnknownOffset: right
    // after the previous read). false once the song has opened more streams
    // than the bound, this read included; it stays so.
    bool read(const std::uint8_t* data, std::size_t size, std::uint64_t offset);
    std::size_t streams() const { return serials_.size(); }
    bool overBound() const { return serials_.size() > maxStreams_; }

private:
    static constexpr std::size_t kHeaderBytes = 27;
    // Looks for page headers beginning at data[0, starts).
    void scan(const std::uint8_t* data, std::size_t size, std::size_t starts);
    void note(std::uint32_t serial);

    std::size_t maxStreams_;
    std::vector<std::uint32_t> serials_;  // at most maxStreams_ + 1
    // The last bytes of the previous read: a header may begin there.
    std::array<std::uint8_t, kHeaderBytes - 1> tail_{};
    std::size_t tailSize_ = 0;
    std::uint64_t tailEnd_ = kUnknownOffset;
};

}  // namespace platform
