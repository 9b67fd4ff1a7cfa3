/*
 * Plays raw PCM byte chunks through a GStreamer pipeline that is built afresh on each start from
 * pause-free state. Chunks enqueued before start wait in a deque and are pushed, in order, once
 * the pipeline plays. Each pushed buffer is timestamped from a running sample count, and its
 * cumulative end sample is recorded. A watcher thread wakes on notify or every interval, compares
 * the pipeline position with those ends to report played buffers, and ends playback on end of
 * stream or error. All state sits under one mutex, and handlers are posted to the main dispatch
 * queue.
 */
#include "platform/audio/GstPcmOutput.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "platform/audio/GstSupport.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {
// The watcher polls position and bus at this rate, so a played-buffer report can lag its playback
// by up to about this long.
constexpr auto kWatchInterval = std::chrono::milliseconds(10);
}

struct GstPcmOutput::Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;  // appsrc, owned by pipeline
    GstElement* volume = nullptr;
    // Going to NULL before the unref stops the streaming threads, so no element keeps running on a
    // pipeline being released.
    ~Pipeline() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

std::shared_ptr<GstPcmOutput> GstPcmOutput::make(bool forceNullSink) {
    return std::make_shared<GstPcmOutput>(Private{}, forceNullSink);
}

GstPcmOutput::GstPcmOutput(Private, bool forceNullSink) : forceNullSink_(forceNullSink) {
    gst::ensureInitialized();
    watcher_ = std::thread([this] { watch(); });
}

GstPcmOutput::~GstPcmOutput() {
    {
        // Setting quit_ and dropping the pipeline under the lock, then notifying, makes the
        // watcher leave its loop on its next wake so the join returns.
        std::lock_guard lock(mutex_);
        quit_ = true;
        pipeline_.reset();
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

void GstPcmOutput::setHandlers(BufferPlayed onBufferPlayed, RunningChanged onRunningChanged) {
    std::lock_guard lock(mutex_);
    onBufferPlayed_ = std::move(onBufferPlayed);
    onRunningChanged_ = std::move(onRunningChanged);
}

// Builds appsrc ! audioconvert ! audioresample ! volume ! sink, with the
// default device when one opens and the null sink otherwise.
bool GstPcmOutput::buildLocked() {
    auto p = std::make_unique<Pipeline>();
    p->pipeline = gst_pipeline_new("clip");
    p->source = gst_element_factory_make("appsrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    p->volume = gst_element_factory_make("volume", nullptr);
    GstElement* sink = nullptr;
    std::string sinkName;
    if (!forceNullSink_) {
        sink = gst_element_factory_make("autoaudiosink", nullptr);
        // Taking the sink to READY opens the device; a failure here means no device is reachable,
        // and the fakesink branch below takes over.
        if (sink && gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            // autoaudiosink falls back to a fakesink of its own when no device opens.
            sinkName = gst::autoChildType(sink) == "GstFakeSink" ? "fakesink" : "autoaudiosink";
            gst_element_set_state(sink, GST_STATE_NULL);
        } else if (sink) {
            gst_object_unref(sink);
            sink = nullptr;
        }
    }
    if (!sink) {
        sink = gst_element_factory_make("fakesink", nullptr);
        if (sink) g_object_set(sink, "sync", TRUE, nullptr);  // keep real-time pace
        sinkName = "fakesink";
    }
    // The pipeline object is released by the Pipeline destructor when p goes out of scope; the
    // loose elements are released here.
    if (!p->pipeline || !p->source || !convert || !resample || !p->volume || !sink) {
        for (GstElement* e : {p->source, convert, resample, p->volume, sink})
            if (e) gst_object_unref(e);
        p->source = p->volume = nullptr;
        return false;
    }
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                        kAudioSampleRate, "channels", G_TYPE_INT, kAudioChannels, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    // TIME format lets the PTS and duration set in pushLocked be read as nanoseconds.
    g_object_set(p->source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, nullptr);
    gst_caps_unref(caps);
    g_object_set(p->volume, "volume", double(volume_), nullptr);
    gst_bin_add_many(GST_BIN(p->pipeline), p->source, convert, resample, p->volume, sink, nullptr);
    // On a link failure the elements already belong to the bin, which p releases on return.
    if (!gst_element_link_many(p->source, convert, resample, p->volume, sink, nullptr)) return false;
    sinkName_ = sinkName;
    pipeline_ = std::move(p);
    return true;
}

void GstPcmOutput::pushLocked(const std::string& bytes) {
    // With 8000 samples per second and 4000 samples already pushed, for instance, the next buffer
    // starts at 0.5 s.
    std::int64_t samples = std::int64_t(bytes.size() / kAudioBytesPerSample);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(pushedSamples_, GST_SECOND, kAudioSampleRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples, GST_SECOND, kAudioSampleRate);
    pushedSamples_ += samples;
    // Cumulative end sample, matched against the position in watch() to count played buffers.
    bufferEnds_.push_back(pushedSamples_);
    gst_app_src_push_buffer(GST_APP_SRC(pipeline_->source), buffer);  // takes the buffer
}

bool GstPcmOutput::enqueue(std::string bytes) {
    // Shorter than one sample is refused; a trailing partial sample is cut, so with 2-byte samples
    // 5 bytes become 4.
    if (bytes.size() < std::size_t(kAudioBytesPerSample)) return false;
    bytes.resize(bytes.size() - bytes.size() % kAudioBytesPerSample);
    std::lock_guard lock(mutex_);
    // Once end of stream has been sent, further data is refused until the stream finishes.
    if (draining_) return false;
    if (running_ && pipeline_) pushLocked(bytes);
    else waiting_.push_back(std::move(bytes));
    return true;
}

bool GstPcmOutput::start() {
    std::unique_lock lock(mutex_);
    // Resuming from pause keeps the current pipeline and its sample count.
    if (running_ && paused_) {
        paused_ = false;
        gst_element_set_state(pipeline_->pipeline, GST_STATE_PLAYING);
        return true;
    }
    if (running_) return true;
    // A new pipeline starts at position 0, so the sample count and buffer ends restart with it.
    pipeline_.reset();
    if (!buildLocked()) return false;
    pushedSamples_ = 0;
    bufferEnds_.clear();
    draining_ = false;
    paused_ = false;
    if (gst_element_set_state(pipeline_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        pipeline_.reset();
        return false;
    }
    running_ = true;
    // Waiting chunks are pushed only after PLAYING succeeded, ahead of any chunk enqueued later.
    while (!waiting_.empty()) {
        pushLocked(waiting_.front());
        waiting_.pop_front();
    }
    // The lock is let go before notifying, so the woken watcher can take it at once.
    lock.unlock();
    wake_.notify_all();
    postRunning(true);
    return true;
}

void GstPcmOutput::pause() {
    std::lock_guard lock(mutex_);
    if (!running_ || paused_) return;
    paused_ = true;
    gst_element_set_state(pipeline_->pipeline, GST_STATE_PAUSED);
}

void GstPcmOutput::stop(bool immediate) {
    std::unique_lock lock(mutex_);
    if (!running_) {
        waiting_.clear();
        return;
    }
    // A graceful stop sends end of stream once; buffers already pushed still play, and the watcher
    // finishes the stop when the stream ends.
    if (!immediate) {
        if (!draining_) {
            draining_ = true;
            gst_app_src_end_of_stream(GST_APP_SRC(pipeline_->source));
        }
        return;  // the watcher finishes once the stream has played out
    }
    // An immediate stop drops the pipeline at once; pending buffer ends are cleared without a
    // played report.
    waiting_.clear();
    finishLocked(lock);
}

void GstPcmOutput::finishLocked(std::unique_lock<std::mutex>& lock) {
    pipeline_.reset();
    bufferEnds_.clear();
    running_ = false;
    paused_ = false;
    draining_ = false;
    // Callers hold the lock and expect it held again on return.
    lock.unlock();
    postRunning(false);
    lock.lock();
}

bool GstPcmOutput::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::int64_t GstPcmOutput::positionLocked() const {
    gint64 position = 0;
    if (!pipeline_ || !gst_element_query_position(pipeline_->pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    // Converts the nanosecond position into samples.
    return std::int64_t(gst_util_uint64_scale(std::uint64_t(position), kAudioSampleRate, GST_SECOND));
}

std::optional<std::int64_t> GstPcmOutput::currentSampleTime() const {
    std::lock_guard lock(mutex_);
    if (!running_) return std::nullopt;
    // The clamp keeps the reported time from passing the samples actually handed over.
    return std::min(positionLocked(), pushedSamples_);
}

void GstPcmOutput::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
    if (pipeline_) g_object_set(pipeline_->volume, "volume", double(volume), nullptr);
}

float GstPcmOutput::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

std::string GstPcmOutput::sinkName() const {
    std::lock_guard lock(mutex_);
    return sinkName_;
}

// Follows the position (played buffers) and the bus (end of stream, errors).
void GstPcmOutput::watch() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        wake_.wait_for(lock, kWatchInterval);
        if (quit_ || !running_ || !pipeline_) continue;
        std::int64_t played = positionLocked();
        bool ended = false;
        GstBus* bus = gst_element_get_bus(pipeline_->pipeline);
        if (GstMessage* message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            // One end-of-stream or error message per tick is enough to end the clip.
            ended = true;  // an error ends the clip like its end would
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        int done = 0;
        // When the stream ended, every remaining end is retired so each buffer is reported. With
        // ends 800, 1600, 2400 and 1700 played, two are retired.
        while (!bufferEnds_.empty() && (ended || bufferEnds_.front() <= played)) {
            bufferEnds_.pop_front();
            ++done;
        }
        if (done > 0) {
            lock.unlock();
            postBufferPlayed(done);
            lock.lock();
        }
        // running_ is checked again because an immediate stop may have run while the lock was
        // released.
        if (ended && running_) finishLocked(lock);
    }
}

void GstPcmOutput::postRunning(bool running) {
    std::weak_ptr<GstPcmOutput> weak = weak_from_this();
    // A weak pointer lets the task do nothing once the output is gone; the handler is copied under
    // the lock and called outside it, so it may call back into the output.
    DispatchQueue::main()->async([weak, running] {
        auto self = weak.lock();
        if (!self) return;
        RunningChanged handler;
        {
            std::lock_guard lock(self->mutex_);
            handler = self->onRunningChanged_;
        }
        if (handler) handler(running);
    });
}

void GstPcmOutput::postBufferPlayed(int count) {
    std::weak_ptr<GstPcmOutput> weak = weak_from_this();
    DispatchQueue::main()->async([weak, count] {
        auto self = weak.lock();
        if (!self) return;
        BufferPlayed handler;
        {
            std::lock_guard lock(self->mutex_);
            handler = self->onBufferPlayed_;
        }
        // The handler runs once per played buffer.
        for (int i = 0; handler && i < count; ++i) handler();
    });
}

}  // namespace platform
