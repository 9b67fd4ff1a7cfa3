#include "platform/audio/GstStreamingPlayer.h"

#include <gst/gst.h>

#include <utility>

#include <glib/gstdio.h>

#include "platform/audio/PipelineTeardown.h"
#include "platform/audio/StreamBufferFiles.h"

namespace platform {

namespace {

// playbin's "flags" bits (GstPlayFlags is not in a public header).
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagDownload = 1u << 7;

constexpr const char* kErrorDomain = "GStreamer";

bool isNetworkAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

double toSecondsFromNs(gint64 ns) { return ns <= 0 ? 0 : double(ns) / double(GST_SECOND); }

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
      network_(isNetworkAddress(url_)),
      maxStreamBytes_(maxStreamBytes),
      watch_(PipelineWatch::make(maxStreamBytes, maxOggStreams)) {
    GstRuntime& runtime = GstRuntime::shared();
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (!pipeline_) {
        error_ = Error{kErrorDomain, -1, "The audio player cannot be created"};
        status_ = StreamStatus::Error;
        stopped_ = true;
        return;
    }
    gst_object_ref_sink(pipeline_);
    guint flags = 0;
    g_object_get(pipeline_, "flags", &flags, nullptr);
    flags &= ~(kPlayFlagVideo | kPlayFlagText);
    flags |= kPlayFlagAudio;
    // Network streams are kept whole while they arrive, so the buffering
    // ratio can say how much of the song is here and seeking back is cheap.
    if (network_) {
        flags |= kPlayFlagDownload;
        StreamBufferFiles::clearLeftoversOnce();
        g_signal_connect_data(pipeline_, "deep-element-added", G_CALLBACK(keepBufferFileInTheDataRoot),
                              g_strdup(StreamBufferFiles::nameTemplate().c_str()),
                              [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
        // The download buffer never holds more than a song may: the file
        // becomes a ring of that size, whatever the server sends or claims.
        g_object_set(pipeline_, "ring-buffer-max-size", guint64(maxStreamBytes_), nullptr);
        // What the server announces bounds nothing when it announces no
        // length: the bytes are counted where the source reads them.
        g_signal_connect_data(pipeline_, "source-setup", G_CALLBACK(&GstStreamingPlayer::countWhatTheSourceReads),
                              watch_.get()->retain(), &PipelineWatch::releaseClosure, GConnectFlags(0));
    }
    // A song plays one stream: the demuxer is never given more to build.
    g_signal_connect_data(pipeline_, "deep-element-added", G_CALLBACK(&GstStreamingPlayer::boundOggStreams),
                          watch_.get()->retain(), &PipelineWatch::releaseClosure, GConnectFlags(0));
    g_object_set(pipeline_, "flags", flags, "uri", uriFor(url_).c_str(), "audio-sink",
                 runtime.makeAudioSink(output), nullptr);
    busThread_ = std::thread([this] { busLoop(); });
}

GstStreamingPlayer::~GstStreamingPlayer() {
    shutDown();
    // Nothing in the pipeline reaches this player: its handlers hold the watch.
    tearDownOnWorker(std::exchange(pipeline_, nullptr));
}

void GstStreamingPlayer::shutDown() {
    if (quitting_.exchange(true)) return;
    if (!busThread_.joinable()) return;
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_post(bus, gst_message_new_application(GST_OBJECT(pipeline_), gst_structure_new_empty("wake")));
    gst_object_unref(bus);
    if (busThread_.get_id() == std::this_thread::get_id())
        busThread_.detach();
    else
        busThread_.join();
}

void GstStreamingPlayer::busLoop() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    while (!quitting_.load()) {
        GstMessage* message = gst_bus_timed_pop(bus, GST_CLOCK_TIME_NONE);
        if (!message) continue;
        if (!quitting_.load()) handle(message);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

void GstStreamingPlayer::handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* gerror = nullptr;
            gst_message_parse_error(message, &gerror, nullptr);
            Error error{kErrorDomain, gerror ? gerror->code : -1,
                        gerror && gerror->message ? gerror->message : "Playback failed"};
            if (gerror) g_error_free(gerror);
            fail(std::move(error));
            break;
        }
        case GST_MESSAGE_EOS:
            onAsyncSettled();
            refreshDuration();
            {
                std::lock_guard guard(mutex_);
                lastPosition_ = duration_;
            }
            setStatus(StreamStatus::Finished);
            break;
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline_)) break;
            GstState oldState, newState, pending;
            gst_message_parse_state_changed(message, &oldState, &newState, &pending);
            onStateChanged(oldState, newState, pending);
            if (pending == GST_STATE_VOID_PENDING) onAsyncSettled();
            break;
        }
        case GST_MESSAGE_BUFFERING: {
            gint percent = 0;
            gst_message_parse_buffering(message, &percent);
            onBuffering(percent);
            break;
        }
        case GST_MESSAGE_APPLICATION:
            if (gst_message_has_name(message, kReadPastLimitMessage)) refuse(tooLarge());
            if (gst_message_has_name(message, kTooManyStreamsMessage))
                refuse(Error{kErrorDomain, -1, "The song holds more streams than a song has"});
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            refreshDuration();
            refuseIfTooLarge();
            break;
        case GST_MESSAGE_ASYNC_DONE:
            {
                std::lock_guard guard(mutex_);
                prerolled_ = true;
            }
            onAsyncSettled();
            refreshDuration();
            refuseIfTooLarge();
            if (!network_) refreshBufferingRatio(100);
            break;
        default:
            break;
    }
}

void GstStreamingPlayer::onStateChanged(int, int newState, int pending) {
    StreamStatus next;
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || status_ == StreamStatus::Error || status_ == StreamStatus::Finished) return;
        if (newState == GST_STATE_PLAYING && !buffering_ && target_ == GST_STATE_PLAYING)
            next = StreamStatus::Playing;
        else if (newState == GST_STATE_PAUSED && target_ == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING)
            next = StreamStatus::Paused;
        else
            return;
    }
    setStatus(next);
}

void GstStreamingPlayer::onBuffering(int percent) {
    {
        std::lock_guard guard(mutex_);
        if (refused_) return;  // over for good: a late report changes nothing
    }
    refreshBufferingRatio(percent);
    refuseIfTooLarge();
    if (!network_) return;
    enum { None, Wait, Resume } action = None;
    {
        std::lock_guard guard(mutex_);
        // Refused by this very report: the refusal is what it says.
        if (stopped_ || refused_ || target_ != GST_STATE_PLAYING) return;
        if (percent < 100 && !buffering_) {
            buffering_ = true;
            action = Wait;
        } else if (percent >= 100 && buffering_) {
            buffering_ = false;
            action = Resume;
        }
    }
    if (action == None) return;
    applyWantedState();
    if (action == Wait) setStatus(StreamStatus::Buffering);
}

// ASYNC_DONE says the sinks have prerolled, not that the change is over: a
// pipeline on its way to PLAYING goes on from PAUSED after it, and a state
// handed to it then leaves it pending for good (no message follows), still
// and silent. A change has settled when GStreamer has nothing pending; the
// message that ends what is pending brings us here again.
void GstStreamingPlayer::onAsyncSettled() {
    if (gst_element_get_state(pipeline_, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC) return;
    {
        std::lock_guard guard(mutex_);
        settling_ = false;
    }
    applyWantedState();
}

// The owner's commands and the bus thread's buffering and preroll reports
// all come here, one at a time: a network stream prerolls in PAUSED and
// plays once its queue is full; a state change is handed over only when
// the previous one has settled, and the state is chosen again then.
void GstStreamingPlayer::applyWantedState() {
    std::lock_guard change(stateChangeMutex_);
    // Again while the owner changed its mind during a change that settled at once.
    for (;;) {
        int wanted = 0;
        {
            std::lock_guard guard(mutex_);
            if (stopped_ || refused_ || target_ == 0 || settling_) return;
            wanted = target_;
            if (wanted == GST_STATE_PLAYING && network_ && (!prerolled_ || buffering_)) wanted = GST_STATE_PAUSED;
            if (wanted == requested_) return;
            requested_ = wanted;
            settling_ = true;
        }
        auto result = GstStateChangeReturn(requestState(wanted));
        if (result == GST_STATE_CHANGE_ASYNC) return;  // settled by ASYNC_DONE or the final state change
        {
            std::lock_guard guard(mutex_);
            settling_ = false;
        }
        if (result == GST_STATE_CHANGE_FAILURE) {
            fail(Error{kErrorDomain, -1, "The audio could not be played"});
            return;
        }
    }
}

int GstStreamingPlayer::requestState(int state) {
    if (stateRequestObserver_) {
        const bool settling = gst_element_get_state(pipeline_, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC;
        stateRequestObserver_(StateRequest{state, settling});
    }
    return gst_element_set_state(pipeline_, GstState(state));
}

void GstStreamingPlayer::setStateRequestObserver(std::function<void(StateRequest)> observer) {
    std::lock_guard change(stateChangeMutex_);
    stateRequestObserver_ = std::move(observer);
}

void GstStreamingPlayer::refreshDuration() {
    gint64 ns = 0;
    if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) || ns <= 0) return;
    {
        std::lock_guard guard(mutex_);
        double seconds = toSecondsFromNs(ns);
        if (seconds == duration_) return;
        duration_ = seconds;
    }
    notify(StreamChange::Duration);
}

void GstStreamingPlayer::refuseIfTooLarge() {
    if (!network_) return;
    gint64 size = 0;
    if (!gst_element_query_duration(pipeline_, GST_FORMAT_BYTES, &size) || size <= maxStreamBytes_) return;
    refuse(tooLarge());
}

Error GstStreamingPlayer::tooLarge() {
    return Error{kErrorDomain, kStreamTooLargeErrorCode, "The song is larger than a song may be"};
}

void GstStreamingPlayer::refuse(Error error) {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || refused_) return;
        refused_ = true;  // no state but this one is asked of the pipeline again
        // The refusal is what the stream says: the errors GStreamer posts
        // after it (a demuxer left without its bytes) change nothing.
        error_ = std::move(error);
    }
    // Nothing more is fetched: the source and the buffer file close.
    {
        std::lock_guard change(stateChangeMutex_);
        gst_element_set_state(pipeline_, GST_STATE_READY);
    }
    setStatus(StreamStatus::Error);
}

void GstStreamingPlayer::refreshBufferingRatio(int percent) {
    double ratio = network_ ? bufferingRatioOf(percent, 100) : 1.0;
    if (network_) {
        // In download mode the queue answers how far the file has arrived.
        GstQuery* query = gst_query_new_buffering(GST_FORMAT_BYTES);
        if (gst_element_query(pipeline_, query)) {
            GstFormat format;
            gint64 start = 0, stop = 0, total = 0;
            gst_query_parse_buffering_range(query, &format, &start, &stop, &total);
            gint64 size = 0;
            if (format == GST_FORMAT_BYTES && gst_element_query_duration(pipeline_, GST_FORMAT_BYTES, &size))
                ratio = bufferingRatioOf(double(stop), double(size));
            else if (format == GST_FORMAT_PERCENT)
                ratio = bufferingRatioOf(double(stop), double(GST_FORMAT_PERCENT_MAX));
        }
        gst_query_unref(query);
    }
    {
        std::lock_guard guard(mutex_);
        if (ratio == ratio_) return;
        ratio_ = ratio;
    }
    notify(StreamChange::BufferingRatio);
}

void GstStreamingPlayer::setStatus(StreamStatus status) {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || status_ == status) return;
        status_ = status;
    }
    notify(StreamChange::Status);
}

void GstStreamingPlayer::fail(Error error) {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || refused_) return;
        error_ = std::move(error);
    }
    setStatus(StreamStatus::Error);
}

void GstStreamingPlayer::notify(StreamChange change) {
    std::lock_guard guard(observerMutex_);
    if (observer_) observer_(change);
}

void GstStreamingPlayer::setObserver(Observer observer) {
    std::lock_guard guard(observerMutex_);
    observer_ = std::move(observer);
}

void GstStreamingPlayer::preroll() {
    std::lock_guard change(stateChangeMutex_);
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || target_ != 0 || requested_ != 0) return;
        requested_ = GST_STATE_PAUSED;
        settling_ = true;
    }
    if (requestState(GST_STATE_PAUSED) == GST_STATE_CHANGE_ASYNC) return;
    std::lock_guard guard(mutex_);
    settling_ = false;
}

void GstStreamingPlayer::play() {
    bool starting = false;
    bool waitForQueue = false;
    bool failed = false;
    {
        std::lock_guard guard(mutex_);
        failed = status_ == StreamStatus::Error;
        if (stopped_ && !failed) return;
        if (!failed) {
            target_ = GST_STATE_PLAYING;
            starting = status_ == StreamStatus::Idle || status_ == StreamStatus::Finished;
            // A stream at its end is PLAYING still: ask for it again.
            if (status_ == StreamStatus::Finished) requested_ = 0;
            waitForQueue = buffering_;
        }
    }
    if (failed) {
        // Say it again, so an owner that started observing late learns it.
        notify(StreamChange::Status);
        return;
    }
    if (starting) {
        setStatus(StreamStatus::Buffering);
        bool finished = false;
        {
            std::lock_guard guard(mutex_);
            finished = lastPosition_ > 0 && lastPosition_ >= duration_;
        }
        if (finished) setCurrentTime(0);
    }
    if (waitForQueue) return;  // the buffering handler starts it when the queue is full
    applyWantedState();
}

void GstStreamingPlayer::pause() {
    bool wasWaiting = false;
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || status_ == StreamStatus::Error) return;
        target_ = GST_STATE_PAUSED;
        wasWaiting = buffering_;
        buffering_ = false;
    }
    applyWantedState();
    // Already paused for the queue: no state change will be reported.
    if (wasWaiting) setStatus(StreamStatus::Paused);
}

void GstStreamingPlayer::stop() {
    {
        std::lock_guard guard(mutex_);
        if (stopped_) return;
        stopped_ = true;
        target_ = GST_STATE_NULL;
        status_ = StreamStatus::Idle;
    }
    shutDown();
    // The pipeline stays this player's to ask (its position, its duration)
    // until it ends; the worker takes a reference of its own and tears it down.
    if (pipeline_) tearDownOnWorker(GST_ELEMENT(gst_object_ref(pipeline_)));
}

StreamStatus GstStreamingPlayer::status() const {
    std::lock_guard guard(mutex_);
    return status_;
}

double GstStreamingPlayer::duration() const {
    std::lock_guard guard(mutex_);
    return duration_;
}

double GstStreamingPlayer::currentTime() const {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || status_ == StreamStatus::Finished) return lastPosition_;
    }
    gint64 ns = 0;
    std::lock_guard guard(mutex_);
    if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns) && ns >= 0) lastPosition_ = toSecondsFromNs(ns);
    return lastPosition_;
}

void GstStreamingPlayer::setCurrentTime(double seconds) {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || !pipeline_) return;
        lastPosition_ = seconds > 0 ? seconds : 0;
    }
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                            gint64((seconds > 0 ? seconds : 0) * double(GST_SECOND)));
}

double GstStreamingPlayer::bufferingRatio() const {
    std::lock_guard guard(mutex_);
    return ratio_;
}

std::optional<Error> GstStreamingPlayer::error() const {
    std::lock_guard guard(mutex_);
    return error_;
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
