/*
 * Test helper that writes a short tagged Ogg Vorbis file with GStreamer, for tests that need real
 * audio with known tags. It builds a pipeline from a text description, sets the output path and
 * the tags on named elements, runs the pipeline and blocks until the stream ends or fails.
 */
#pragma once

#include <gst/gst.h>

#include <filesystem>
#include <string>

#include "platform/audio/GstSupport.h"

namespace servicestest {

struct SongTags {
    std::string title, artist, album;  // empty: not written
};

// Encodes about one second of tone as Ogg Vorbis at the path, with the
// given tags in its comment header. true when the file was written whole.
inline bool writeOggVorbis(const std::filesystem::path& path, const SongTags& tags) {
    platform::gst::ensureInitialized();
    GError* error = nullptr;
    // 10 buffers of 4410 samples at 44100 Hz make 44100 samples, which is one second of mono tone.
    GstElement* pipeline = gst_parse_launch(
        "audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=1 ! audioconvert "
        "! vorbisenc name=encoder ! oggmux ! filesink name=out",
        &error);
    if (!pipeline) {
        g_error_free(error);
        return false;
    }
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline), "encoder");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.c_str(), nullptr);
    // Tags go on the encoder because it writes the comment header; GST_TAG_MERGE_REPLACE makes
    // each tag replace any earlier value.
    for (auto [tag, value] : {std::pair{GST_TAG_TITLE, &tags.title}, std::pair{GST_TAG_ARTIST, &tags.artist},
                              std::pair{GST_TAG_ALBUM, &tags.album}}) {
        if (!value->empty())
            gst_tag_setter_add_tags(GST_TAG_SETTER(encoder), GST_TAG_MERGE_REPLACE, tag, value->c_str(), nullptr);
    }
    gst_object_unref(encoder);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits up to 20 seconds for end of stream or an error. A timeout returns null and, like an
    // error, counts as failure.
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done) gst_message_unref(done);
    gst_object_unref(bus);
    // The pipeline is set to NULL before its last reference is dropped, so the file sink closes
    // the file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

}  // namespace servicestest
