#include "platform/audio/GstStreamingPlayer.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/audio/ContainerTrackCount.h"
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

gsize bytesIn(GstPadProbeInfo* info) {
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) return gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        return gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    return 0;
}

}  // namespace

// On the source's streaming thread. Every byte read counts, a range read
// again after a seek included: what has arrived stays in the download
// buffer, so a song within the limit is read about once. The bytes past the
// limit go no further and the source stops reading (a flushing answer
// pauses it without an error of its own); the bus thread refuses the stream.
// The probe and this handler reach nothing but the watch they hold.
void GstStreamingPlayer::countWhatTheSourceReads(GstElement*, GstElement* source, void* watch) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad) return;
    auto onBytesRead = [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        PipelineWatch::Use watch(data);
        if (watch->countBytes(std::int64_t(bytesIn(info)))) return GST_PAD_PROBE_OK;
        if (watch->firstPastByteLimit()) tellTheBus(pad, kReadPastLimitMessage);
        gst_mini_object_unref(GST_MINI_OBJECT(info->data));
        info->data = nullptr;
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_FLUSHING;
        return GST_PAD_PROBE_HANDLED;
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
};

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
    if (within) return GST_PAD_PROBE_OK;
    watch->countRefusedRead();
    if (watch->firstPastStreamLimit())
        tellTheBus(pad, reads->check == ReadCheck::Refused ? GstStreamingPlayer::kFormatNotPlayedMessage
                                                           : GstStreamingPlayer::kTooManyStreamsMessage);
    // The read fails, pushed or pulled: the demuxer (or what pushes to
    // it) stops its work there and asks no more. A pull merely dropped
    // is answered as the file's end, and a demuxer looking for its
    // links' bounds asks for the same bytes again without end. A pulled
    // buffer stays its puller's (the demuxer reads into its own); a
    // pushed one is ours to let go.
    if (!(info->type & GST_PAD_PROBE_TYPE_PULL)) {
        gst_mini_object_unref(GST_MINI_OBJECT(info->data));
        info->data = nullptr;
    }
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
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
