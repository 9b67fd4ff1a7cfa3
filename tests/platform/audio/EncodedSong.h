#pragma once

#include <gst/gst.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/audio/GstSupport.h"

namespace audiotest {

// Runs a GStreamer description whose sink is "filesink name=out" into the
// file at path and gives back the file's bytes; empty when it could not be
// made. `prepare` is given the pipeline before it starts (a muxer's
// chapters, say).
inline std::string encodedByGst(const std::filesystem::path& path, const std::string& description,
                                int timeoutSeconds, const std::function<void(GstElement*)>& prepare = {}) {
    platform::gst::ensureInitialized();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) g_error_free(error);
    if (!pipeline) return {};
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.c_str(), nullptr);
    gst_object_unref(out);
    if (prepare) prepare(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* done = gst_bus_timed_pop_filtered(bus, GstClockTime(timeoutSeconds) * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done) gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok) return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A short song made by GStreamer's own encoders and muxer: `streams`
// tracks of tenths of a second of tone each, e.g. ("webmmux", "opusenc"),
// ("mp4mux", "lamemp3enc"). Empty when it could not be made.
inline std::string encodedSong(const std::filesystem::path& path, const std::string& muxer,
                               const std::string& encoder, int tenths, int streams = 1) {
    std::string description = muxer + " name=mux ! filesink name=out";
    for (int i = 0; i < streams; ++i)
        description += " audiotestsrc num-buffers=" + std::to_string(tenths) +
                       " samplesperbuffer=4800 ! audio/x-raw,rate=48000,channels=1 ! audioconvert ! " + encoder +
                       " ! mux.";
    return encodedByGst(path, description, 60);
}

}  // namespace audiotest
