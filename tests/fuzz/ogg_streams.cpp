// An Ogg song's bytes as the stream's demuxer is given them, counted for the
// logical streams one link opens before the demuxer reads them.
//
// Oracles: the bytes read in pieces of any size, one after another, give the
// verdict and the count the same bytes give read at once (a page cut between
// two reads is still seen); the count never holds more than one stream past
// its bound; what it keeps is that count and the bytes of at most one page
// not yet whole, whatever the input, so its heap stays under a constant.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/audio/OggStreamCount.h"

namespace {

constexpr std::size_t kBound = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the pieces' length, the rest is the song.
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    const uint8_t* song = data + 1;
    const std::size_t length = size - 1;

    platform::OggStreamCount whole(kBound);
    const bool wholeWithin = whole.read(song, length, 0);

    fuzzsupport::HeapPeak heap;
    platform::OggStreamCount pieces(kBound);
    bool piecesWithin = true;
    for (std::size_t at = 0; at < length; at += piece) {
        const std::size_t n = std::min(piece, length - at);
        // Every other piece says where it is, as a pulled read does; the others follow on.
        const std::uint64_t offset = (at / piece) % 2 ? at : platform::OggStreamCount::kUnknownOffset;
        piecesWithin = pieces.read(song + at, n, offset) && piecesWithin;
    }
    if (wholeWithin != piecesWithin) std::abort();
    if (pieces.streams() > kBound + 1 || whole.streams() > kBound + 1) std::abort();
    if (pieces.streams() != whole.streams()) std::abort();
    // One page not yet whole and the piece after it, as a vector may grow to hold them.
    fuzzsupport::expectBuiltWithin("ogg stream count heap", 0, heap.bytes(), 0,
                                   2 * (platform::OggStreamCount::kLongestPage + 64) + 4096);
    return 0;
}
