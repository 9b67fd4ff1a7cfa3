#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The tracks a Matroska (WebM) or MP4 (QuickTime, M4A) song declares,
// counted from the bytes its demuxer reads, before it reads them. The
// demuxer builds its whole track list from a few bytes a track (state, a
// pad, and in playbin a queue thread and a decoder each) and cannot be
// stopped once it has begun: a song of 100 000 tracks keeps it busy for
// minutes after the song is refused. So the read that would hand it one
// track more than the bound is the one refused, and it never starts.
//
// The container is walked as the demuxer walks it, element by element from
// the file's start, the body of every element not looked into passed over
// by the bytes the demuxer skips (so bytes of audio are never taken for a
// header): Matroska's EBML header and its Segment (of a known size or not,
// read on past the size it declares as the demuxer reads it, one after
// another in a stream), the Segment's Tracks and their TrackEntry elements,
// a Cluster of unknown size ended by the next element of the Segment's own;
// MP4's top-level boxes and the `trak` boxes of its `moov`, whose children
// end where the demuxer stops reading them. A `moov` larger than a song's
// header can be, or one compressed (`cmov`, which the demuxer inflates into
// a header of any size), is refused from its box header.
//
// The Matroska demuxer reads more than its walk: when it pulls, it follows
// each SeekHead entry at once, parsing the element found there wherever it
// lies (inside a Void the walk passes over, say). So every SeekHead is read
// for the places it names, and the Tracks or SeekHead found at each is
// judged in whatever read holds it. Its skips are 32-bit where its look
// for Tracks past a Cluster is not: an element of 4 GiB or more, which no
// song holds, is refused rather than walked either way.
//
// Reads come in the order the demuxer asks for them: in sequence when the
// song is pushed to it, anywhere in the file when it pulls. The walk takes
// the read that holds the place it has reached and waits for one that does
// otherwise (the demuxer looks at the file's end, or skips an element's
// body, and comes back); a header cut between two reads is kept whole.
// Tracks count for their Segment (a stream of Segments one after another
// plays each with its own), a Tracks element reached twice once; boxes for
// the file.
class ContainerTrackCount {
public:
    enum class Format { Matroska, Mp4 };
    static constexpr std::uint64_t kUnknownOffset = ~std::uint64_t(0);
    // A song's MP4 header: its sample tables grow with its length, some
    // 8 bytes a frame of its tracks. A song of the 48 MB a song may hold,
    // in frames as small as an encoder writes them, needs a few MB.
    static constexpr std::uint64_t kMaxMoovBytes = 16u << 20;
    // A Segment's Tracks elements: a song has one.
    static constexpr std::size_t kMaxTracksElements = 64;
    // The places SeekHeads name for Tracks or SeekHeads not yet read whole:
    // a song has one or two a Segment.
    static constexpr std::size_t kMaxPlacesAhead = 1024;
    // The SeekHeads a Segment's SeekHeads name: a song has one or two. The
    // demuxer follows each at once, inside the one that names it, and
    // never asks whether it has been there: a SeekHead named again (by
    // itself, or by one it names) is followed without end until the
    // demuxer's stack overflows, and a long chain of them as deep.
    static constexpr std::size_t kMaxSeekHeadsNamed = 16;
    // The largest element the demuxer reads into memory to parse; a larger
    // one (a Tracks too) it passes over when it pulls.
    static constexpr std::uint64_t kMostTakenBytes = 15u << 20;

    ContainerTrackCount(Format format, std::size_t maxTracks, std::uint64_t maxMoovBytes = kMaxMoovBytes)
        : format_(format), maxTracks_(maxTracks), maxMoovBytes_(maxMoovBytes) {}

    // The next bytes read, found at offset in the song (kUnknownOffset:
    // right after the previous read). false once the song declared more
    // tracks than the bound, or a header it cannot have; it stays so.
    bool read(const std::uint8_t* data, std::size_t size, std::uint64_t offset);
    std::size_t tracks() const { return tracks_; }
    bool refused() const { return refused_; }
    // Whether the walk lost the container's structure (bytes no demuxer
    // takes for one, before which it stops): nothing more is walked then.
    bool lost() const { return lost_; }

private:
    enum class Kind { Segment, Tracks, Cluster, Moov };
    struct Open {
        Kind kind;
        std::uint64_t end;    // kUnknownOffset: of unknown size
        std::uint64_t start;  // where its header begins
    };
    // A Tracks element's entries, as the walk counted them and as a whole
    // read of it showed them: the larger counts.
    struct TracksAt {
        std::uint64_t at;
        std::size_t walked;
        std::size_t judged;
    };

    // How long the header begun in head_ is, once enough of it is there to
    // say; 0 while it cannot tell yet, kUnknownOffset when it is no header.
    std::size_t headerLength() const;
    void takeHeader();
    void takeMatroska(std::uint32_t id, std::uint64_t bodySize, bool unknownSize);
    void takeBox(std::uint32_t type, std::uint64_t boxSize, std::size_t headerBytes);
    void passOver(std::uint64_t bodySize);
    void countEntry(std::uint64_t tracksAt);
    TracksAt* tracksAt(std::uint64_t at);
    void recount();
    void addPlace(std::uint64_t at);
    void judgePlaces(const std::uint8_t* data, std::size_t size, std::uint64_t offset);
    bool judge(const std::uint8_t* element, std::size_t available, std::uint64_t at);
    bool linkSeekHeads(std::uint64_t from, std::uint64_t to);
    bool leadsTo(std::uint64_t from, std::uint64_t to) const;
    std::uint64_t innerEnd() const;

    Format format_;
    std::size_t maxTracks_;
    std::uint64_t maxMoovBytes_;
    std::size_t tracks_ = 0;
    bool refused_ = false;
    bool lost_ = false;
    bool ended_ = false;          // an MP4 box runs to the file's end: nothing follows it
    std::uint64_t at_ = 0;        // the next byte of the song the walk needs
    std::uint64_t lastEnd_ = 0;   // where the last read ended
    std::vector<std::uint8_t> head_;  // the header begun before at_ (at most 16 bytes)
    std::vector<Open> open_;      // the elements the walk is inside, at most three
    std::uint64_t segmentStart_ = 0;  // where SeekHead positions count from
    std::uint64_t headerStart_ = 0;   // where the header in head_ begins
    std::vector<std::uint64_t> places_;  // the places SeekHeads name, and the SeekHeads, not yet read whole
    std::vector<TracksAt> tracksAt_;     // this Segment's Tracks elements
    struct SeekHeadLink {
        std::uint64_t from;  // the SeekHead whose entry names
        std::uint64_t to;    // the SeekHead it names
    };
    std::vector<SeekHeadLink> seekHeadLinks_;  // this Segment's SeekHeads naming SeekHeads
    // A Tracks element was read whole, as the demuxer parses it: the
    // demuxer builds tracks from the first it parses, and from no other.
    bool tracksParsed_ = false;
};

}  // namespace platform
