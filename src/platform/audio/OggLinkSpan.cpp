#include "platform/audio/OggLinkSpan.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The last link ends with the song: a seek towards the song's end stays in it.
constexpr double kSameEndSeconds = 0.05;

using HeldSpan = std::shared_ptr<OggLinkSpan>;

HeldSpan* holdSpan(const HeldSpan& span) { return std::make_unique<HeldSpan>(span).release(); }
void releaseSpan(gpointer held) { std::unique_ptr<HeldSpan> last(static_cast<HeldSpan*>(held)); }
void releaseSpanClosure(gpointer held, GClosure*) { releaseSpan(held); }

double seconds(guint64 ns) { return double(ns) / double(GST_SECOND); }

// On the demuxer's streaming thread: the segment that starts each link and
// each seek inside it.
GstPadProbeReturn onDemuxerEvent(GstPad* pad, GstPadProbeInfo* info, gpointer held) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (!segment || segment->format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(segment->time) ||
        !GST_CLOCK_TIME_IS_VALID(segment->start))
        return GST_PAD_PROBE_OK;
    const double stop = GST_CLOCK_TIME_IS_VALID(segment->stop) ? seconds(segment->stop) : -1;
    (*static_cast<HeldSpan*>(held))->onSegment(pad, seconds(segment->time), seconds(segment->start), stop);
    return GST_PAD_PROBE_OK;
}

void onDemuxerPad(GstElement*, GstPad* pad, gpointer held) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    (*static_cast<HeldSpan*>(held))->onLinkOpened(pad);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onDemuxerEvent,
                      holdSpan(*static_cast<HeldSpan*>(held)), releaseSpan);
}

}  // namespace

void OggLinkSpan::watchDemuxer(GstElement* element, const std::shared_ptr<OggLinkSpan>& span) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "oggdemux") != 0) return;
    g_signal_connect_data(element, "pad-added", G_CALLBACK(onDemuxerPad), holdSpan(span), releaseSpanClosure,
                          GConnectFlags(0));
}

void OggLinkSpan::onLinkOpened(const void* pad) {
    std::lock_guard guard(mutex_);
    // Another stream of the link being opened, or a link after one whose
    // end is unknown: nothing more is learnt.
    if (pad == pad_ || !span_ || span_->opening || span_->end < 0) return;
    pad_ = pad;
    span_ = Span{span_->end, -1, true};
}

void OggLinkSpan::onSegment(const void* pad, double time, double start, double stop) {
    std::lock_guard guard(mutex_);
    const double end = stop >= start ? time + (stop - start) : -1;
    if (pad != pad_ || !span_ || span_->opening) {
        pad_ = pad;
        span_ = Span{time, end};
        return;
    }
    span_->end = end;
}

std::optional<OggLinkSpan::Span> OggLinkSpan::current() const {
    std::lock_guard guard(mutex_);
    return span_;
}

std::optional<double> OggLinkSpan::keepInside(double asked, double position, double duration,
                                              const std::optional<Span>& link) {
    if (!link) return asked;
    if (link->opening) return std::nullopt;
    // The end unknown, nothing is known of other links: as asked.
    if (link->end <= link->begin) return asked;
    const bool lastLink = duration > 0 && link->end >= duration - kSameEndSeconds;
    if (link->begin <= 0 && lastLink) return asked;  // a song of one link
    // Only the last link, while it is heard, has no next link to lose.
    if (!lastLink || position < link->begin) return std::nullopt;
    const double lowest = link->begin + kStartEdgeSeconds, highest = std::max(duration, link->end);
    // A last link shorter than the edge has no place far enough from its start.
    if (lowest > highest) return std::nullopt;
    const double target = std::clamp(asked, lowest, highest);
    if (target == asked) return asked;
    // Kept inside, the seek would go against the listener's wish.
    if ((asked >= position && target < position) || (asked < position && target > position)) return std::nullopt;
    return target;
}

}  // namespace platform
