#pragma once

#include <memory>
#include <mutex>
#include <optional>

typedef struct _GstElement GstElement;

namespace platform {

// Where the link the Ogg demuxer is reading lies in the song, in seconds of
// the song's time. A chained file (a radio recording, an album in one file)
// is links one after another. After a flushing seek, GStreamer's Ogg
// demuxer (pulling, as it does from a file and from a stream's download
// buffer) never goes on to the next link: the song stands still at the
// link's end, said to play. A seek that makes it change links is worse:
// the pipeline cannot preroll at all (the new link's pads are never
// linked) or fails. So in a chained file a seek is made only inside the
// last link, while it is heard; any other is not made and the song plays
// on where it is (keepInside).
//
// Threads: the demuxer's streaming thread records each link as its pad
// tells its segment; the pipeline's worker reads the span before a seek.
// Everything is under mutex_.
class OggLinkSpan {
public:
    struct Span {
        double begin = 0;
        // Negative while the link's end is unknown (a demuxer reading a
        // stream it cannot scan): nothing after the link is known either.
        double end = -1;
        // The demuxer has opened the link (its pads) and not yet sent its
        // segment: it may be held there until the link before it has played.
        bool opening = false;
    };

    // GStreamer's Ogg demuxer starts a seek's decoding up to about half a
    // second before the asked place: a seek closer than this to a link's
    // start reads the link before it.
    static constexpr double kStartEdgeSeconds = 1.0;

    // The place a seek to `asked` goes to while the listener hears
    // `position` of a song of `duration` (0 unknown) and the demuxer reads
    // `link`: as asked in a song of one link (or one whose links are not
    // known); in a chained song, inside its last link while it is heard,
    // else none: the seek is not made and the song plays on where it is.
    static std::optional<double> keepInside(double asked, double position, double duration,
                                            const std::optional<Span>& link);

    // Watches the pads of an Ogg demuxer the pipeline adds (playbin's
    // deep-element-added); other elements are left alone.
    static void watchDemuxer(GstElement* element, const std::shared_ptr<OggLinkSpan>& span);

    // A pad the demuxer adds: the link after the one it read, which begins
    // where that one ends (when that is known).
    void onLinkOpened(const void* pad);
    // From a segment the demuxer sends on a pad: a pad it has not used
    // before is a new link, which begins at the segment's time.
    void onSegment(const void* pad, double time, double start, double stop);
    std::optional<Span> current() const;

private:
    mutable std::mutex mutex_;
    const void* pad_ = nullptr;  // the link's pad, compared only, never followed
    std::optional<Span> span_;
};

}  // namespace platform
