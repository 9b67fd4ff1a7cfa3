// A Matroska or MP4 song read by its real demuxer from a file, pulled or
// pushed, with the reads checked as the player and the tag reader check
// them: the demuxer is the oracle for the track count.
//
// The first byte says how (bit 0: MP4 through qtdemux, else Matroska
// through matroskademux; bit 1: pushed through a queue, else pulled); the
// rest is the file. Oracle: whatever the bytes, the demuxer adds no more
// pads (one a track it built) than the bound. A read the count refuses
// fails, and the demuxer's work ends there; a file it lets through is one
// whose tracks the demuxer builds within the bound. Each run ends when the
// demuxer says it has no more pads, fails, ends or is refused (a pad is
// left unlinked, so the first audio it sends ends its work), a few seconds
// at most.
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/GstSupport.h"
#include "platform/audio/PipelineBounds.h"
#include "platform/audio/PipelineWatch.h"
#include "platform/audio/SongFileLimit.h"

namespace {

constexpr std::size_t kBound = platform::GstStreamingPlayer::kMaxOggStreams;

struct Run {
    std::atomic<std::size_t> pads{0};
    std::atomic<bool> noMorePads{false};
};

void padAdded(GstElement*, GstPad*, gpointer data) {
    auto* run = static_cast<Run*>(data);
    const std::size_t pads = ++run->pads;
    if (pads > kBound) {
        std::fprintf(stderr, "container_tracks: the demuxer built %zu tracks, past the bound of %zu\n", pads, kBound);
        std::abort();
    }
}

void noMorePads(GstElement*, gpointer data) { static_cast<Run*>(data)->noMorePads = true; }

struct Unref {
    void operator()(GstElement* element) const { gst_object_unref(element); }
    void operator()(GstBus* bus) const { gst_object_unref(bus); }
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool mp4 = data[0] & 1;
    const bool pushed = data[0] & 2;
    platform::gst::ensureInitialized();
    const auto path = fuzzsupport::dataRoot() / "song";
    fuzzsupport::writeBytes(path, fuzzsupport::bytesOf(data + 1, size - 1));

    std::unique_ptr<GstElement, Unref> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    platform::PipelineWatch* watch = platform::PipelineWatch::make(platform::kMaxSongFileBytes, kBound);
    platform::boundPipelineReads(pipeline.get(), watch, false);
    platform::PipelineWatch::release(watch);

    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* demuxer = gst_element_factory_make(mp4 ? "qtdemux" : "matroskademux", nullptr);
    GstElement* queue = pushed ? gst_element_factory_make("queue", nullptr) : nullptr;
    if (!source || !demuxer || (pushed && !queue)) std::abort();
    g_object_set(source, "location", path.c_str(), nullptr);
    Run run;
    g_signal_connect(demuxer, "pad-added", G_CALLBACK(padAdded), &run);
    g_signal_connect(demuxer, "no-more-pads", G_CALLBACK(noMorePads), &run);
    gst_bin_add_many(GST_BIN(pipeline.get()), source, demuxer, nullptr);
    if (queue) {
        gst_bin_add(GST_BIN(pipeline.get()), queue);
        gst_element_link_many(source, queue, demuxer, nullptr);
    } else {
        gst_element_link(source, demuxer);
    }

    std::unique_ptr<GstBus, Unref> bus(gst_element_get_bus(pipeline.get()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        while (!run.noMorePads && std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<GstMessage, Unref> message(gst_bus_timed_pop_filtered(
                bus.get(), 20 * GST_MSECOND,
                GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION)));
            if (message) break;
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return 0;
}
