#include "platform/audio/GstStreamingPlayer.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/audio/ContainerTrackCount.h"
#include "platform/audio/OggStreamCount.h"
#include "platform/audio/PipelineBounds.h"

// The probes and handlers GStreamer runs on its own threads for a stream:
// they reach nothing of the player but the watch they hold.
namespace platform {

namespace {

// From a probe on one of the pipeline's pads: the bus thread hears it.
void tellTheBus(GstPad* pad, const char* name) {
    GstObject* element = gst_pad_get_parent(pad);
    if (!element) return;
    gst_element_post_message(GST_ELEMENT(element),
                             gst_message_new_application(element, gst_structure_new_empty(name)));
    gst_object_unref(element);
}

// Fails the read a probe found past a bound, pushed or pulled. What the
// probe may do with the buffer follows who owns it. Pushed, a probe that
// answers HANDLED owns the buffer: it lets it go, and the push answers the
// flow it sets (the pusher stops its work there). Pulled, the buffer is
// never the probe's: it is the puller's own when the puller brought one to
// read into (a demuxer's reader does), which the puller lets go when the
// pull fails, or else the pad's, which lets it go itself when a probe stops
// the pull; letting it go here was a second release (a use after free), and
// taking it out of the probe's hands made the pad release nothing. The pull
// answers a probe's HANDLED with GST_FLOW_CUSTOM_SUCCESS_1 whatever flow is
// set (a pulled read has no error of its own to give): no puller goes on
// with a read that did not answer GST_FLOW_OK, and none takes it for the
// file's end and asks again, as a dropped pull (GST_FLOW_EOS) is taken.
GstPadProbeReturn failTheRead(GstPadProbeInfo* info, GstFlowReturn pushed) {
    if (!(info->type & GST_PAD_PROBE_TYPE_PULL)) {
        gst_mini_object_unref(GST_MINI_OBJECT(info->data));
        info->data = nullptr;
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = pushed;
    }
    return GST_PAD_PROBE_HANDLED;
}

gsize bytesIn(GstPadProbeInfo* info) {
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) return gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        return gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    return 0;
}

}  // namespace

// On the source's streaming thread. Every byte a source pushes counts, a
// range read again after a seek included: what has arrived stays in the
// download buffer, so a song within the limit is read about once. A source
// pulled from (a local file the tag reader reads) is read where its puller
// asks, a demuxer scanning a chained file asking for the same ranges many
// times over: what counts there is how far into the file the reads reach.
// The bytes past the limit go no further and the source stops reading (a
// flushing answer pauses a pushing source without an error of its own; a
// pull fails); the bus thread refuses the stream.
// The probe and this handler reach nothing but the watch they hold.
void GstStreamingPlayer::countWhatTheSourceReads(GstElement*, GstElement* source, void* watch) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad) return;
    auto onBytesRead = [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        PipelineWatch::Use watch(data);
        const std::int64_t bytes = std::int64_t(bytesIn(info));
        const bool within = (info->type & GST_PAD_PROBE_TYPE_PULL)
                                ? watch->reachBytes(std::int64_t(info->offset) + bytes)
                                : watch->countBytes(bytes);
        if (within) return GST_PAD_PROBE_OK;
        if (watch->firstPastByteLimit()) tellTheBus(pad, kReadPastLimitMessage);
        return failTheRead(info, GST_FLOW_FLUSHING);
    };
    PipelineWatch::Use held(watch);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onBytesRead,
                      held->retain(), &PipelineWatch::release);
    gst_object_unref(pad);
}

namespace {

// On the demuxer's streaming thread, before the decoding bin links the pad
// (this handler is connected as the demuxer is added, before the bin's own):
// a container other than Ogg (Matroska, MP4) builds its tracks' pads from a
// few bytes each, and each pad linked costs a queue thread and a decoder.
// A pad past the bound is never linked and the song is refused.
void boundDemuxerPads(GstElement* demuxer, GstPad* pad, gpointer data) {
    PipelineWatch::Use watch(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || std::size_t(demuxer->numsrcpads) <= watch->maxStreams()) return;
    g_signal_stop_emission_by_name(demuxer, "pad-added");
    if (watch->firstPastStreamLimit()) tellTheBus(pad, GstStreamingPlayer::kTooManyStreamsMessage);
}

bool isDemuxer(GstElementFactory* factory) {
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    return klass && std::strstr(klass, "Demux");
}

}  // namespace

namespace {

// What a demuxer's reads are checked by, from its factory's name: the
// containers that build a list of streams from a few bytes each are counted
// as their demuxer reads them; a demuxer whose work we do not bound (a
// video container, a playlist that fetches other addresses, a multipart
// stream of any number of parts) never reads a byte; the tag demuxers and a
// WAV or AU file's open one stream and are read as they are.
enum class ReadCheck { Ogg, Matroska, Mp4, None, Refused };

ReadCheck readCheckFor(GstElementFactory* factory) {
    const char* name = GST_OBJECT_NAME(factory);
    if (std::strcmp(name, "oggdemux") == 0) return ReadCheck::Ogg;
    if (std::strcmp(name, "matroskademux") == 0) return ReadCheck::Matroska;
    if (std::strcmp(name, "qtdemux") == 0) return ReadCheck::Mp4;
    if (!isDemuxer(factory)) return ReadCheck::None;
    for (const char* oneStream : {"wavparse", "auparse", "id3demux", "apedemux", "icydemux"})
        if (std::strcmp(name, oneStream) == 0) return ReadCheck::None;
    return ReadCheck::Refused;
}

// A probe's own block: the watch it holds and, for a container, the count
// of its one demuxer's reads (which may come on one thread, then another).
struct DemuxerReads {
    DemuxerReads(PipelineWatch* watch, ReadCheck check) : watch(watch->retain()), check(check) {
        if (check == ReadCheck::Matroska)
            container.emplace(ContainerTrackCount::Format::Matroska, watch->maxStreams());
        if (check == ReadCheck::Mp4) container.emplace(ContainerTrackCount::Format::Mp4, watch->maxStreams());
    }
    ~DemuxerReads() { PipelineWatch::release(watch); }
    DemuxerReads(const DemuxerReads&) = delete;
    DemuxerReads& operator=(const DemuxerReads&) = delete;
    static void destroy(gpointer data) { std::unique_ptr<DemuxerReads> last(static_cast<DemuxerReads*>(data)); }

    bool read(const std::uint8_t* data, std::size_t size, std::uint64_t offset, bool pulled) {
        if (check == ReadCheck::Refused) return false;
        if (check == ReadCheck::Ogg) return watch->readOgg(data, size, offset, pulled);
        std::lock_guard guard(mutex);
        return container->read(data, size, offset == OggStreamCount::kUnknownOffset
                                                ? ContainerTrackCount::kUnknownOffset
                                                : offset);
    }

    PipelineWatch* watch;
    const ReadCheck check;
    std::mutex mutex;
    std::optional<ContainerTrackCount> container;
    std::atomic<bool> wholeFileJudged{false};
};

enum class WholeFile { Within, PastTheBound, Unread };

// The whole file a pulling Ogg demuxer reads, walked for pages as its reader
// walks them, before its scan for the links' bounds goes on. The scan is
// depth first, one link's state built a step deeper each, and whatever ends
// it before its last link drops every link's state built so far unreleased
// (some 35 KB a stream: a refusal at the held bound's last link left 140 MB
// for good). So the streams the whole file begins are counted while the
// demuxer has built its first link only: the read that showed a second link
// is refused when the file is past the bound, and the scan never begins.
// Read through the pad the demuxer pulls from, in the demuxer's own thread
// (its reads wait meanwhile); a read that fails (a pipeline stopping, a
// source past its byte limit) leaves the file unread.
WholeFile walkTheWholeFile(GstPad* demuxerSink, std::size_t maxStreams) {
    constexpr guint kChunk = 64 * 1024;
    GstPad* peer = gst_pad_get_peer(demuxerSink);
    if (!peer) return WholeFile::Unread;
    OggStreamCount whole(maxStreams);
    WholeFile verdict = WholeFile::Within;
    for (std::uint64_t offset = 0; verdict == WholeFile::Within;) {
        GstBuffer* buffer = nullptr;
        const GstFlowReturn flow = gst_pad_get_range(peer, offset, kChunk, &buffer);
        if (flow == GST_FLOW_EOS) break;
        if (flow != GST_FLOW_OK || !buffer) {
            verdict = WholeFile::Unread;
            break;
        }
        GstMapInfo map;
        gsize size = 0;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            size = map.size;
            if (!whole.read(map.data, map.size, offset, true)) verdict = WholeFile::PastTheBound;
            gst_buffer_unmap(buffer, &map);
        }
        gst_buffer_unref(buffer);
        if (size == 0) break;
        offset += size;
    }
    gst_object_unref(peer);
    return verdict;
}

GstPadProbeReturn checkTheDemuxersRead(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* reads = static_cast<DemuxerReads*>(data);
    PipelineWatch::Use watch(reads->watch);
    bool within = true;
    auto read = [&](GstBuffer* buffer) {
        GstMapInfo map;
        if (!within || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        const std::uint64_t offset =
            GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer) : OggStreamCount::kUnknownOffset;
        // A pull into the demuxer's own buffer can leave it longer than
        // what was read (the file's end): the source says where its bytes end.
        gsize size = map.size;
        if (GST_BUFFER_OFFSET_IS_VALID(buffer) && GST_BUFFER_OFFSET_END_IS_VALID(buffer) &&
            GST_BUFFER_OFFSET_END(buffer) >= GST_BUFFER_OFFSET(buffer))
            size = std::min<gsize>(size, GST_BUFFER_OFFSET_END(buffer) - GST_BUFFER_OFFSET(buffer));
        within = reads->read(map.data, size, offset, (info->type & GST_PAD_PROBE_TYPE_PULL) != 0);
        gst_buffer_unmap(buffer, &map);
    };
    if (reads->check == ReadCheck::Refused) within = false;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) read(GST_PAD_PROBE_INFO_BUFFER(info));
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0, n = gst_buffer_list_length(list); i < n; ++i) read(gst_buffer_list_get(list, i));
    }
    if (within && reads->check == ReadCheck::Ogg && (info->type & GST_PAD_PROBE_TYPE_PULL) &&
        !reads->wholeFileJudged.load() && watch->oggAnotherLinkBegun()) {
        switch (walkTheWholeFile(pad, watch->maxStreams())) {
        case WholeFile::Within:
            reads->wholeFileJudged.store(true);
            break;
        case WholeFile::PastTheBound:
            reads->wholeFileJudged.store(true);
            within = false;
            break;
        case WholeFile::Unread:
            // Whoever failed the walk's read said why, or the pipeline is
            // flushing (a seek, a stop): the demuxer's read fails with it,
            // and the file is walked again when its scan starts over.
            return failTheRead(info, GST_FLOW_ERROR);
        }
    }
    if (within) return GST_PAD_PROBE_OK;
    watch->countRefusedRead();
    if (watch->firstPastStreamLimit())
        tellTheBus(pad, reads->check == ReadCheck::Refused ? GstStreamingPlayer::kFormatNotPlayedMessage
                                                           : GstStreamingPlayer::kTooManyStreamsMessage);
    // The read fails, pushed or pulled: the demuxer (or what pushes to
    // it) stops its work there and asks no more. A pull merely dropped
    // is answered as the file's end, and a demuxer looking for its
    // links' bounds asks for the same bytes again without end.
    return failTheRead(info, GST_FLOW_ERROR);
}

}  // namespace

// On the streaming thread that plugs the demuxer in, before it reads a byte:
// every read it makes, pushed or pulled, is checked first: a read in which
// one link of an Ogg song opens a stream past the bound, or a Matroska or
// MP4 song declares a track past it, never reaches it, and a demuxer whose
// work is not bounded reads nothing. Any demuxer's pads open at once are
// bounded as well.
void GstStreamingPlayer::boundOggStreams(GstBin*, GstBin*, GstElement* element, void* watch) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory) return;
    if (isDemuxer(factory)) {
        PipelineWatch::Use held(watch);
        g_signal_connect_data(element, "pad-added", G_CALLBACK(boundDemuxerPads), held->retain(),
                              &PipelineWatch::releaseClosure, GConnectFlags(0));
    }
    const ReadCheck check = readCheckFor(factory);
    if (check == ReadCheck::None) return;
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    if (!pad) return;
    PipelineWatch::Use held(watch);
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_PUSH | GST_PAD_PROBE_TYPE_PULL),
                      checkTheDemuxersRead, std::make_unique<DemuxerReads>(held.operator->(), check).release(),
                      &DemuxerReads::destroy);
    gst_object_unref(pad);
}

void boundPipelineReads(GstElement* playbin, PipelineWatch* watch, bool countSourceBytes) {
    if (countSourceBytes)
        g_signal_connect_data(playbin, "source-setup", G_CALLBACK(&GstStreamingPlayer::countWhatTheSourceReads),
                              watch->retain(), &PipelineWatch::releaseClosure, GConnectFlags(0));
    g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(&GstStreamingPlayer::boundOggStreams),
                          watch->retain(), &PipelineWatch::releaseClosure, GConnectFlags(0));
}

}  // namespace platform
