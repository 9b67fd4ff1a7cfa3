#include "platform/audio/GstStreamingPlayer.h"

#include <gst/gst.h>

#include <utility>

#include <glib/gstdio.h>

#include "platform/audio/OggLinkSpan.h"
#include "platform/audio/StreamBufferFiles.h"

namespace platform {

namespace {

// playbin's "flags" bits (GstPlayFlags is not in a public header).
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagDownload = 1u << 7;

bool isNetworkAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The buffer file's name goes the moment the file is open: the element
// reads and writes it through its open handle, and a file without a name
// is gone with the stream however the stream or the process ends.
void dropBufferFileName(GObject* element, GParamSpec*, gpointer) {
    gchar* location = nullptr;
    g_object_get(element, "temp-location", &location, nullptr);
    if (location && StreamBufferFiles::isBufferFile(location)) g_unlink(location);
    g_free(location);
}

// playbin's download buffering writes the stream to a file named after the
// program in the desktop's cache folder; a buffer that keeps a file is
// pointed at the data root's stream folder instead. One that keeps no file
// (no template) is left so.
void keepBufferFileInTheDataRoot(GstBin*, GstBin*, GstElement* element, gpointer nameTemplate) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "temp-template") ||
        !g_object_class_find_property(G_OBJECT_GET_CLASS(element), "temp-location"))
        return;
    gchar* current = nullptr;
    g_object_get(element, "temp-template", &current, nullptr);
    const bool keepsAFile = current != nullptr;
    g_free(current);
    if (!keepsAFile) return;
    g_object_set(element, "temp-template", static_cast<const gchar*>(nameTemplate), nullptr);
    g_signal_connect(element, "notify::temp-location", G_CALLBACK(dropBufferFileName), nullptr);
}

void watchOggLinks(GstBin*, GstBin*, GstElement* element, gpointer links) {
    OggLinkSpan::watchDemuxer(element, *static_cast<std::shared_ptr<OggLinkSpan>*>(links));
}

}  // namespace

std::string GstStreamingPlayer::uriFor(const std::string& url) {
    if (url.find("://") != std::string::npos) return url;
    GstRuntime::shared();
    gchar* uri = gst_filename_to_uri(url.c_str(), nullptr);
    if (!uri) return url;
    std::string result(uri);
    g_free(uri);
    return result;
}

GstStreamingPlayer::GstStreamingPlayer(std::string url, GstRuntime::Output output, std::int64_t maxStreamBytes,
                                       std::size_t maxOggStreams)
    : url_(std::move(url)),
      watch_(PipelineWatch::make(maxStreamBytes, maxOggStreams)) {
    GstRuntime& runtime = GstRuntime::shared();
    const bool network = isNetworkAddress(url_);
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    auto links = std::make_shared<OggLinkSpan>();
    pipeline_ = std::make_shared<GstStreamPipeline>(pipeline ? GST_ELEMENT(gst_object_ref_sink(pipeline)) : nullptr,
                                                    network, maxStreamBytes, links);
    if (!pipeline) return;
    // Which link of a chained Ogg file the demuxer reads, for the seeks it can take.
    g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(watchOggLinks),
                          std::make_unique<std::shared_ptr<OggLinkSpan>>(links).release(),
                          [](gpointer held, GClosure*) {
                              std::unique_ptr<std::shared_ptr<OggLinkSpan>> last(
                                  static_cast<std::shared_ptr<OggLinkSpan>*>(held));
                          },
                          GConnectFlags(0));
    guint flags = 0;
    g_object_get(pipeline, "flags", &flags, nullptr);
    flags &= ~(kPlayFlagVideo | kPlayFlagText);
    flags |= kPlayFlagAudio;
    // Network streams are kept whole while they arrive, so the buffering
    // ratio can say how much of the song is here and seeking back is cheap.
    if (network) {
        flags |= kPlayFlagDownload;
        StreamBufferFiles::clearLeftoversOnce();
        g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(keepBufferFileInTheDataRoot),
                              g_strdup(StreamBufferFiles::nameTemplate().c_str()),
                              [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
        // The download buffer never holds more than a song may: the file
        // becomes a ring of that size, whatever the server sends or claims.
        g_object_set(pipeline, "ring-buffer-max-size", guint64(maxStreamBytes), nullptr);
        // What the server announces bounds nothing when it announces no
        // length: the bytes are counted where the source reads them.
        g_signal_connect_data(pipeline, "source-setup", G_CALLBACK(&GstStreamingPlayer::countWhatTheSourceReads),
                              watch_.get()->retain(), &PipelineWatch::releaseClosure, GConnectFlags(0));
    }
    // A song plays one stream: the demuxer is never given more to build.
    g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(&GstStreamingPlayer::boundOggStreams),
                          watch_.get()->retain(), &PipelineWatch::releaseClosure, GConnectFlags(0));
    g_object_set(pipeline, "flags", flags, "uri", uriFor(url_).c_str(), "audio-sink",
                 runtime.makeAudioSink(output), nullptr);
    pipeline_->start();
}

GstStreamingPlayer::~GstStreamingPlayer() {
    // Nothing in the pipeline reaches this player: its handlers hold the
    // watch, its threads and its worker the shared pipeline.
    pipeline_->setObserver(nullptr);
    pipeline_->stop();
}

void GstStreamingPlayer::play() { pipeline_->play(); }
void GstStreamingPlayer::pause() { pipeline_->pause(); }
void GstStreamingPlayer::stop() { pipeline_->stop(); }
void GstStreamingPlayer::preroll() { pipeline_->preroll(); }
StreamStatus GstStreamingPlayer::status() const { return pipeline_->status(); }
double GstStreamingPlayer::duration() const { return pipeline_->duration(); }
double GstStreamingPlayer::currentTime() const { return pipeline_->currentTime(); }
void GstStreamingPlayer::setCurrentTime(double seconds) { pipeline_->setCurrentTime(seconds); }
double GstStreamingPlayer::bufferingRatio() const { return pipeline_->bufferingRatio(); }
std::optional<Error> GstStreamingPlayer::error() const { return pipeline_->error(); }
void GstStreamingPlayer::setObserver(Observer observer) { pipeline_->setObserver(std::move(observer)); }

void GstStreamingPlayer::setStateRequestObserver(std::function<void(StateRequest)> observer) {
    pipeline_->setStateRequestObserver(std::move(observer));
}

std::shared_ptr<StreamingPlayer> GstStreamingPlayerFactory::makeStream(const std::string& url) {
    {
        std::lock_guard guard(mutex_);
        if (hinted_ && hinted_->url() == url) return std::move(hinted_);
    }
    return std::make_shared<GstStreamingPlayer>(url, output_);
}

void GstStreamingPlayerFactory::setHint(const std::string& url) {
    std::shared_ptr<GstStreamingPlayer> next;
    if (!url.empty()) {
        next = std::make_shared<GstStreamingPlayer>(url, output_);
        next->preroll();
    }
    std::shared_ptr<GstStreamingPlayer> previous;
    {
        std::lock_guard guard(mutex_);
        previous = std::exchange(hinted_, next);
    }
}

}  // namespace platform
