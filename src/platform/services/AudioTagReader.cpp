#include "platform/services/AudioTagReader.h"

#include <gst/gst.h>

#include <chrono>
#include <memory>

#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/GstSupport.h"
#include "platform/audio/PipelineBounds.h"
#include "platform/audio/PipelineWatch.h"
#include "platform/audio/SongFileLimit.h"

namespace platform {

namespace {

constexpr guint kPlayFlagAudio = 1 << 1;
// How often a wait for the pipeline looks whether the caller stopped it.
constexpr GstClockTime kStopLook = 50 * GST_MSECOND;
// How often a pipeline's change to NULL is asked again when it failed.
constexpr int kNullTries = 20;

// A tag's text, trimmed; absent when missing or blank.
std::optional<std::string> tagText(const GstTagList* tags, const char* tag) {
    if (!tags) return std::nullopt;
    gchar* raw = nullptr;
    if (!gst_tag_list_get_string(tags, tag, &raw) || !raw) return std::nullopt;
    std::string text = raw;
    g_free(raw);
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

struct Unref {
    void operator()(GstElement* e) const { gst_object_unref(e); }
    void operator()(GstBus* b) const { gst_object_unref(b); }
    void operator()(GstTagList* t) const { gst_tag_list_unref(t); }
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};

bool isRefusal(GstMessage* message) {
    return gst_message_has_name(message, GstStreamingPlayer::kTooManyStreamsMessage) ||
           gst_message_has_name(message, GstStreamingPlayer::kReadPastLimitMessage) ||
           gst_message_has_name(message, GstStreamingPlayer::kFormatNotPlayedMessage);
}

void mergeTags(std::unique_ptr<GstTagList, Unref>& into, const GstTagList* more) {
    if (!more) return;
    if (!into) {
        into.reset(gst_tag_list_copy(more));
        return;
    }
    gst_tag_list_insert(into.get(), more, GST_TAG_MERGE_KEEP);
}

}  // namespace

AudioTagReader::AudioTagReader() { gst::ensureInitialized(); }

std::optional<AudioTags> AudioTagReader::read(const std::filesystem::path& file) {
    auto reading = examine(file);
    if (reading.outcome != AudioTagReading::Outcome::Read) return std::nullopt;
    return reading.tags;
}

AudioTagReading AudioTagReader::examine(const std::filesystem::path& file, std::stop_token stop) {
    using Outcome = AudioTagReading::Outcome;
    AudioTagReading reading;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec)) return reading;
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    if (!uri) return reading;
    GstElement* made = gst_element_factory_make("playbin", nullptr);
    if (!made) {
        g_free(uri);
        return reading;
    }
    std::unique_ptr<GstElement, Unref> playbin(GST_ELEMENT(gst_object_ref_sink(made)));
    PipelineWatchRef watch(PipelineWatch::make(kMaxSongFileBytes, GstStreamingPlayer::kMaxOggStreams));
    boundPipelineReads(playbin.get(), watch.get(), true);
    GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
    GstElement* videoSink = gst_element_factory_make("fakesink", nullptr);
    if (audioSink) g_object_set(audioSink, "sync", FALSE, nullptr);
    g_object_set(playbin.get(), "uri", uri, "flags", kPlayFlagAudio, "audio-sink", audioSink, "video-sink",
                 videoSink, nullptr);
    g_free(uri);

    std::unique_ptr<GstBus, Unref> bus(gst_element_get_bus(playbin.get()));
    std::unique_ptr<GstTagList, Unref> tags;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(kTimeoutSeconds));
    bool prerolled = false;
    if (gst_element_set_state(playbin.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        while (reading.outcome == Outcome::Unreadable && !prerolled) {
            if (stop.stop_requested()) {
                reading.outcome = Outcome::Stopped;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::unique_ptr<GstMessage, Unref> message(gst_bus_timed_pop_filtered(
                bus.get(), kStopLook,
                GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_TAG |
                               GST_MESSAGE_APPLICATION | GST_MESSAGE_EOS)));
            if (!message) continue;
            switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_ASYNC_DONE:
                prerolled = true;
                break;
            case GST_MESSAGE_TAG: {
                GstTagList* found = nullptr;
                gst_message_parse_tag(message.get(), &found);
                mergeTags(tags, found);
                if (found) gst_tag_list_unref(found);
                break;
            }
            case GST_MESSAGE_APPLICATION:
                if (isRefusal(message.get())) reading.outcome = Outcome::Refused;
                break;
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_EOS:
                // A refusal said on the bus before the error it caused wins.
                goto ended;
            default:
                break;
            }
        }
    }
ended:
    // A refusal may have been said after the error the failed read caused.
    if (reading.outcome == Outcome::Unreadable)
        while (std::unique_ptr<GstMessage, Unref> late{
                   gst_bus_pop_filtered(bus.get(), GST_MESSAGE_APPLICATION)})
            if (isRefusal(late.get())) reading.outcome = Outcome::Refused;
    if (reading.outcome == Outcome::Unreadable && prerolled) {
        gint audioStreams = 0;
        g_object_get(playbin.get(), "n-audio", &audioStreams, nullptr);
        if (audioStreams > 0) {
            GstTagList* streamTags = nullptr;
            g_signal_emit_by_name(playbin.get(), "get-audio-tags", 0, &streamTags);
            mergeTags(tags, streamTags);
            if (streamTags) gst_tag_list_unref(streamTags);
            reading.outcome = Outcome::Read;
            reading.tags.title = tagText(tags.get(), GST_TAG_TITLE);
            reading.tags.artist = tagText(tags.get(), GST_TAG_ARTIST);
            reading.tags.album = tagText(tags.get(), GST_TAG_ALBUM);
            gint64 length = 0;
            if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &length) && length > 0)
                reading.tags.duration = double(length) / double(GST_SECOND);
        }
    }
    // The streaming threads end here, on the caller's worker; a demuxer
    // refused has been stopped in its first read past the bound. A refusal
    // in a demuxer's first read comes while the decoding bin may still be
    // bringing that demuxer up from its streaming thread: the change to
    // NULL then fails there and the pipeline is left in READY, its
    // elements never let go. Asked again, it goes through.
    for (int tries = 0; gst_element_set_state(playbin.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE; ++tries) {
        if (tries == kNullTries) {
            g_warning("a tag reader's pipeline did not stop");
            break;
        }
        gst_element_get_state(playbin.get(), nullptr, nullptr, kStopLook);
    }
    return reading;
}

}  // namespace platform
