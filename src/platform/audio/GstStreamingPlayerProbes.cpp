#include "platform/audio/GstStreamingPlayer.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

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

// On the streaming thread that plugs the demuxer in, before it reads a byte:
// every read it makes, pushed or pulled, is counted first, and a read in
// which one link opens a stream past the bound never reaches it. Any
// demuxer's pads open at once are bounded as well.
void GstStreamingPlayer::boundOggStreams(GstBin*, GstBin*, GstElement* element, void* watch) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory) return;
    if (isDemuxer(factory)) {
        PipelineWatch::Use held(watch);
        g_signal_connect_data(element, "pad-added", G_CALLBACK(boundDemuxerPads), held->retain(),
                              &PipelineWatch::releaseClosure, GConnectFlags(0));
    }
    if (std::strcmp(GST_OBJECT_NAME(factory), "oggdemux") != 0) return;
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    if (!pad) return;
    auto onRead = [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        PipelineWatch::Use watch(data);
        bool within = true;
        auto read = [&](GstBuffer* buffer) {
            GstMapInfo map;
            if (!within || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
            const std::uint64_t offset = GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer)
                                                                           : OggStreamCount::kUnknownOffset;
            // A pull into the demuxer's own buffer can leave it longer than
            // what was read (the file's end): the source says where its bytes end.
            gsize size = map.size;
            if (GST_BUFFER_OFFSET_IS_VALID(buffer) && GST_BUFFER_OFFSET_END_IS_VALID(buffer) &&
                GST_BUFFER_OFFSET_END(buffer) >= GST_BUFFER_OFFSET(buffer))
                size = std::min<gsize>(size, GST_BUFFER_OFFSET_END(buffer) - GST_BUFFER_OFFSET(buffer));
            within = watch->readOgg(map.data, size, offset, (info->type & GST_PAD_PROBE_TYPE_PULL) != 0);
            gst_buffer_unmap(buffer, &map);
        };
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) read(GST_PAD_PROBE_INFO_BUFFER(info));
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
            GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
            for (guint i = 0, n = gst_buffer_list_length(list); i < n; ++i) read(gst_buffer_list_get(list, i));
        }
        if (within) return GST_PAD_PROBE_OK;
        watch->countRefusedRead();
        if (watch->firstPastStreamLimit()) tellTheBus(pad, kTooManyStreamsMessage);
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
    };
    PipelineWatch::Use held(watch);
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_PUSH | GST_PAD_PROBE_TYPE_PULL),
                      onRead, held->retain(), &PipelineWatch::release);
    gst_object_unref(pad);
}

}  // namespace platform
