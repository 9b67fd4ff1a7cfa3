#pragma once

#include <memory>
#include <mutex>
#include <optional>

typedef struct _GstElement GstElement;

namespace platform {

// Where the link the Ogg demuxer is reading lies in the song, in seconds of
// the song's time. A chained file (a radio recording, an album in one file)
// is links one after another; the demuxer of this GStreamer seeks well
// inside the link it reads, but a flushing seek that makes it change links
// leaves the pipeline without a way to preroll (the new link's pads are
// never linked, the sinks wait for good) or fails it outright. A seek is
// therefore kept inside the link the demuxer reads (keepInside).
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
    // start reads the link before it. One this close to a link's end stays
    // inside it.
    static constexpr double kStartEdgeSeconds = 1.0;
    static constexpr double kEndEdgeSeconds = 0.25;

    // The place a seek to `asked` goes to while the listener hears
    // `position` of a song of `duration` (0 unknown) and the demuxer reads
    // `link`: the asked place inside the link, else the link's nearest
    // safe place. None when there is no such place in the asked direction,
    // or when the demuxer reads another link than the one heard (it reads
    // ahead near a link's end, or has opened the next link): the seek is
    // not made and the song plays on where it is.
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
