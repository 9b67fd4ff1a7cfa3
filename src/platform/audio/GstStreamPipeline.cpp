#include "platform/audio/GstStreamPipeline.h"

#include <gst/gst.h>

#include <utility>

#include "platform/audio/BufferingReport.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/OggLinkSpan.h"
#include "platform/audio/PipelineTeardown.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {

constexpr const char* kErrorDomain = "GStreamer";

double toSecondsFromNs(gint64 ns) { return ns <= 0 ? 0 : double(ns) / double(GST_SECOND); }

}  // namespace

GstStreamPipeline::GstStreamPipeline(GstElement* pipeline, bool network, std::int64_t maxStreamBytes,
                                     std::shared_ptr<OggLinkSpan> links)
    : network_(network),
      maxStreamBytes_(maxStreamBytes),
      links_(std::move(links)),
      pipeline_(pipeline),
      worker_(DispatchQueue::serial("audio.stream-pipeline")) {
    if (pipeline_) return;
    error_ = Error{kErrorDomain, -1, "The audio player cannot be created"};
    status_ = StreamStatus::Error;
    stopped_ = true;
}

// Only what the teardown left: by then the bus thread is joined and the
// pipeline let go on the worker.
GstStreamPipeline::~GstStreamPipeline() {
    if (busThread_.joinable()) busThread_.detach();
    if (pipeline_) gst_object_unref(pipeline_);
}

void GstStreamPipeline::start() {
    if (!pipeline_) return;
    // The bus thread holds the pipeline until the teardown joins it.
    busThread_ = std::thread([self = shared_from_this()] { self->busLoop(); });
}

void GstStreamPipeline::busLoop() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    while (!quitting_.load()) {
        GstMessage* message = gst_bus_timed_pop(bus, GST_CLOCK_TIME_NONE);
        if (!message) continue;
        if (!quitting_.load()) handle(message);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

void GstStreamPipeline::handle(GstMessage* message) {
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
        case GST_MESSAGE_BUFFERING:
            onBuffering(bufferingPercentNow(message));
            break;
        case GST_MESSAGE_APPLICATION:
            if (gst_message_has_name(message, GstStreamingPlayer::kReadPastLimitMessage)) refuse(tooLarge());
            if (gst_message_has_name(message, GstStreamingPlayer::kTooManyStreamsMessage))
                refuse(Error{kErrorDomain, -1, "The song holds more streams than a song has"});
            if (gst_message_has_name(message, GstStreamingPlayer::kFormatNotPlayedMessage))
                refuse(Error{kErrorDomain, -1, "The song is in a format this player does not play"});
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

void GstStreamPipeline::onStateChanged(int, int newState, int pending) {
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

void GstStreamPipeline::onBuffering(int percent) {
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
void GstStreamPipeline::onAsyncSettled() {
    if (gst_element_get_state(pipeline_, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC) return;
    {
        std::lock_guard guard(mutex_);
        settling_ = false;
    }
    applyWantedState();
}

void GstStreamPipeline::applyWantedState() {
    worker_->async([self = shared_from_this()] { self->applyWantedStateNow(); });
}

// The owner's commands and the bus thread's buffering and preroll reports
// all come here, one at a time: a network stream prerolls in PAUSED and
// plays once its queue is full; a state change is handed over only when
// the previous one has settled, and the state is chosen again then.
void GstStreamPipeline::applyWantedStateNow() {
    std::lock_guard change(stateLock_);
    // Again while the owner changed its mind during a change that settled at once.
    for (;;) {
        int wanted = 0;
        {
            std::lock_guard guard(mutex_);
            if (stopped_ || refused_ || target_ == 0 || settling_ || !pipeline_) return;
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

int GstStreamPipeline::requestState(int state) {
    if (stateRequestObserver_) {
        const bool settling = gst_element_get_state(pipeline_, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC;
        stateRequestObserver_(StateRequest{state, settling});
    }
    return gst_element_set_state(pipeline_, GstState(state));
}

void GstStreamPipeline::setStateRequestObserver(std::function<void(StateRequest)> observer) {
    std::lock_guard change(stateLock_);
    stateRequestObserver_ = std::move(observer);
}

void GstStreamPipeline::refreshDuration() {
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

void GstStreamPipeline::refuseIfTooLarge() {
    if (!network_) return;
    gint64 size = 0;
    if (!gst_element_query_duration(pipeline_, GST_FORMAT_BYTES, &size) || size <= maxStreamBytes_) return;
    refuse(tooLarge());
}

Error GstStreamPipeline::tooLarge() {
    return Error{kErrorDomain, kStreamTooLargeErrorCode, "The song is larger than a song may be"};
}

// Said at once, on whatever thread found it; the pipeline's work is ended
// on the worker (READY: the source and the buffer file close, the streaming
// threads stop; NULL would also silence the bus the teardown wakes), so
// neither the bus thread nor a command waits for a demuxer that is still
// building what it read.
void GstStreamPipeline::refuse(Error error) {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || refused_) return;
        refused_ = true;  // no state but READY is asked of the pipeline again
        // The refusal is what the stream says: the errors GStreamer posts
        // after it (a demuxer left without its bytes) change nothing.
        error_ = std::move(error);
    }
    setStatus(StreamStatus::Error);
    worker_->async([self = shared_from_this()] {
        std::lock_guard change(self->stateLock_);
        GstElement* pipeline = nullptr;
        {
            std::lock_guard guard(self->mutex_);
            if (self->pipeline_) pipeline = GST_ELEMENT(gst_object_ref(self->pipeline_));
        }
        if (!pipeline) return;
        gst_element_set_state(pipeline, GST_STATE_READY);
        gst_object_unref(pipeline);
    });
}

void GstStreamPipeline::refreshBufferingRatio(int percent) {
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

void GstStreamPipeline::setStatus(StreamStatus status) {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || status_ == status) return;
        status_ = status;
    }
    notify(StreamChange::Status);
}

void GstStreamPipeline::fail(Error error) {
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || refused_) return;
        error_ = std::move(error);
    }
    setStatus(StreamStatus::Error);
}

void GstStreamPipeline::notify(StreamChange change) {
    std::lock_guard guard(observerMutex_);
    if (observer_) observer_(change);
}

void GstStreamPipeline::setObserver(StreamingPlayer::Observer observer) {
    std::lock_guard guard(observerMutex_);
    observer_ = std::move(observer);
}

void GstStreamPipeline::preroll() {
    worker_->async([self = shared_from_this()] {
        std::lock_guard change(self->stateLock_);
        {
            std::lock_guard guard(self->mutex_);
            if (self->stopped_ || self->target_ != 0 || self->requested_ != 0 || !self->pipeline_) return;
            self->requested_ = GST_STATE_PAUSED;
            self->settling_ = true;
        }
        if (self->requestState(GST_STATE_PAUSED) == GST_STATE_CHANGE_ASYNC) return;
        std::lock_guard guard(self->mutex_);
        self->settling_ = false;
    });
}

void GstStreamPipeline::play() {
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

void GstStreamPipeline::pause() {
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

void GstStreamPipeline::stop() {
    {
        std::lock_guard guard(mutex_);
        if (stopped_) return;
        stopped_ = true;
        target_ = GST_STATE_NULL;
        status_ = StreamStatus::Idle;
    }
    // After what this pipeline's worker was already asked to do, on that
    // worker: a pipeline whose demuxer is busy holds no other's teardown.
    runTeardownOn(worker_, [self = shared_from_this()] { self->tearDown(); });
}

void GstStreamPipeline::tearDown() {
    std::lock_guard change(stateLock_);
    quitting_.store(true);
    if (busThread_.joinable()) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_post(bus, gst_message_new_application(GST_OBJECT(pipeline_), gst_structure_new_empty("wake")));
        gst_object_unref(bus);
        busThread_.join();
    }
    GstElement* pipeline = nullptr;
    {
        std::lock_guard guard(mutex_);
        pipeline = std::exchange(pipeline_, nullptr);
    }
    if (!pipeline) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

StreamStatus GstStreamPipeline::status() const {
    std::lock_guard guard(mutex_);
    return status_;
}

double GstStreamPipeline::duration() const {
    std::lock_guard guard(mutex_);
    return duration_;
}

double GstStreamPipeline::currentTime() const {
    std::lock_guard guard(mutex_);
    if (stopped_ || status_ == StreamStatus::Finished || !pipeline_) return lastPosition_;
    gint64 ns = 0;
    if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns) && ns >= 0) lastPosition_ = toSecondsFromNs(ns);
    return lastPosition_;
}

// A flushing seek waits for the demuxer's streaming thread: the worker makes
// it. In a chained Ogg file it is made only inside the last link while it
// is heard (OggLinkSpan says why); another is not made, and the position
// goes back to where the song plays on.
void GstStreamPipeline::setCurrentTime(double seconds) {
    const double at = seconds > 0 ? seconds : 0;
    double before = 0;
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || !pipeline_) return;
        before = lastPosition_;
        lastPosition_ = at;
    }
    worker_->async([self = shared_from_this(), at, before] {
        std::lock_guard change(self->stateLock_);
        GstElement* pipeline = nullptr;
        double duration = 0;
        {
            std::lock_guard guard(self->mutex_);
            if (self->stopped_ || self->refused_ || !self->pipeline_) return;
            pipeline = GST_ELEMENT(gst_object_ref(self->pipeline_));
            duration = self->duration_;
        }
        gint64 ns = 0;
        const double heard =
            gst_element_query_position(pipeline, GST_FORMAT_TIME, &ns) && ns >= 0 ? toSecondsFromNs(ns) : before;
        const auto target = OggLinkSpan::keepInside(at, heard, duration,
                                                    self->links_ ? self->links_->current() : std::nullopt);

        if (!target || *target != at) {
            std::lock_guard guard(self->mutex_);
            self->lastPosition_ = target.value_or(heard);
        }
        if (target)
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                    gint64(*target * double(GST_SECOND)));
        gst_object_unref(pipeline);
    });
}

double GstStreamPipeline::bufferingRatio() const {
    std::lock_guard guard(mutex_);
    return ratio_;
}

std::optional<Error> GstStreamPipeline::error() const {
    std::lock_guard guard(mutex_);
    return error_;
}

}  // namespace platform
