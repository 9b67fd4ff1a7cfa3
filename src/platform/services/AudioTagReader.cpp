#include "platform/services/AudioTagReader.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include "platform/audio/GstSupport.h"

namespace platform {

namespace {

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

}  // namespace

AudioTagReader::AudioTagReader() {
    gst::ensureInitialized();
    discoverer_ = gst_discoverer_new(static_cast<GstClockTime>(kTimeoutSeconds * GST_SECOND), nullptr);
}

AudioTagReader::~AudioTagReader() {
    if (discoverer_) g_object_unref(discoverer_);
}

std::optional<AudioTags> AudioTagReader::read(const std::filesystem::path& file) {
    if (!discoverer_) return std::nullopt;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    if (ec) return std::nullopt;
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    if (!uri) return std::nullopt;
    GError* error = nullptr;
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer_, uri, &error);
    g_free(uri);
    if (error) g_error_free(error);
    if (!info) return std::nullopt;
    std::optional<AudioTags> result;
    GList* audio = gst_discoverer_info_get_audio_streams(info);
    if (gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK && audio) {
        const GstTagList* tags = gst_discoverer_info_get_tags(info);
        AudioTags found;
        found.title = tagText(tags, GST_TAG_TITLE);
        found.artist = tagText(tags, GST_TAG_ARTIST);
        found.album = tagText(tags, GST_TAG_ALBUM);
        GstClockTime length = gst_discoverer_info_get_duration(info);
        if (GST_CLOCK_TIME_IS_VALID(length) && length > 0)
            found.duration = static_cast<double>(length) / static_cast<double>(GST_SECOND);
        result = std::move(found);
    }
    gst_discoverer_stream_info_list_free(audio);
    g_object_unref(info);
    return result;
}

}  // namespace platform
