/*
 * Captures audio from the default input device or from a decoded file. The source feeds a
 * GStreamer chain of audioconvert, audioresample, capsfilter and appsink that delivers interleaved
 * S16LE at kAudioSampleRate and kAudioChannels. start builds the pipeline, brings it to PLAYING
 * and launches pullLoop on its own thread. That thread pulls samples, cuts the bytes into chunks
 * of exactly kCaptureChunkBytes, meters each chunk and passes it to the chunk handler. A bus error
 * or a failed loop seek ends the thread and goes to the error handler. stop sets stopRequested_
 * and joins the thread, except when it is called from that thread. startMutex_ keeps start and the
 * joining part of stop from overlapping, and mutex_ guards the handlers and lastError_.
 */
#include "platform/audio/GstCaptureSource.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "platform/audio/GstSupport.h"

namespace platform {

namespace {

constexpr GstClockTime kPullWait = 50 * GST_MSECOND;  // how soon the pull thread notices stop()
constexpr GstClockTime kStartWait = 5 * GST_SECOND;   // longest wait for the pipeline to start

// Links a decoded pad of uridecodebin to the converter, audio pads only.
void onPadAdded(GstElement*, GstPad* pad, gpointer converter) {
    // A new pad may have no negotiated caps yet, so the caps it could produce are queried instead.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    bool audio = false;
    if (caps && gst_caps_get_size(caps) > 0) {
        const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        audio = g_str_has_prefix(name, "audio/");
    }
    if (caps) gst_caps_unref(caps);
    // Pads that are not audio, such as video, are left unlinked.
    if (!audio) return;
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(converter), "sink");
    // The converter has a single sink pad, so only the first audio pad gets linked.
    if (!gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

}  // namespace

struct GstCaptureSource::Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;    // appsink, owned by pipeline
    GstElement* source = nullptr;  // autoaudiosrc or uridecodebin, owned by pipeline
    // The pipeline is set to NULL before the unref so that it releases the device or file first.
    // sink and source belong to the bin, so they are never unreffed here.
    ~Pipeline() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

std::unique_ptr<GstCaptureSource> GstCaptureSource::device() {
    // An empty path is what selects device capture: every branch in start tests file_.empty().
    return std::make_unique<GstCaptureSource>(Private{}, "input device", std::filesystem::path(), false);
}

std::unique_ptr<GstCaptureSource> GstCaptureSource::file(std::filesystem::path path, bool loop) {
    std::string name = path.filename().string();
    return std::make_unique<GstCaptureSource>(Private{}, name, std::move(path), loop);
}

GstCaptureSource::GstCaptureSource(Private, std::string description, std::filesystem::path file, bool loop)
    : description_(std::move(description)), file_(std::move(file)), loop_(loop) {
    // GStreamer is initialised before any element can be made.
    gst::ensureInitialized();
}

// stop joins the pull thread, so the thread never outlives the object whose members it uses.
GstCaptureSource::~GstCaptureSource() { stop(); }

bool GstCaptureSource::isRunning() const { return running_.load(); }

std::string GstCaptureSource::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void GstCaptureSource::setError(const std::string& message) {
    std::lock_guard lock(mutex_);
    lastError_ = message;
}

bool GstCaptureSource::start(ChunkHandler onChunk, ErrorHandler onError) {
    std::lock_guard startLock(startMutex_);
    // The thread can be joinable while running_ is false: a file that ended without looping, a
    // failure, or a stop from inside the handler. That thread is joined before a new pipeline is
    // built.
    if (running_.load() || thread_.joinable()) {
        if (running_.load()) {
            setError("capture already running");
            return false;
        }
        thread_.join();  // a file that ran out, or a stop from inside the handler
    }
    // The previous pipeline is released before a new one is made.
    pipeline_.reset();
    auto p = std::make_unique<Pipeline>();
    p->pipeline = gst_pipeline_new("capture");
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    p->sink = gst_element_factory_make("appsink", nullptr);
    if (file_.empty()) {
        p->source = gst_element_factory_make("autoaudiosrc", nullptr);
    } else {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file_, ec)) {
            setError("audio file not found: " + description_);
            return false;
        }
        p->source = gst_element_factory_make("uridecodebin", nullptr);
    }
    // The elements are not in the bin yet, so each one is unreffed here. A pipeline that was made
    // is freed by the Pipeline destructor.
    if (!p->pipeline || !convert || !resample || !filter || !p->sink || !p->source) {
        for (GstElement* e : {convert, resample, filter, p->sink, p->source})
            if (e) gst_object_unref(e);
        p->sink = p->source = nullptr;
        setError("audio elements missing");
        return false;
    }
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                        kAudioSampleRate, "channels", G_TYPE_INT, kAudioChannels, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    // The filter makes the converters produce this exact format, and the appsink accepts only this
    // format.
    g_object_set(filter, "caps", caps, nullptr);
    gst_app_sink_set_caps(GST_APP_SINK(p->sink), caps);
    gst_caps_unref(caps);
    // A file is paced by the sink's clock; a device paces itself.
    g_object_set(p->sink, "sync", file_.empty() ? FALSE : TRUE, "max-buffers", 64u, "drop", FALSE, nullptr);
    // From this point the bin owns every element, so any early return frees them through the
    // Pipeline destructor.
    gst_bin_add_many(GST_BIN(p->pipeline), p->source, convert, resample, filter, p->sink, nullptr);
    bool linked = gst_element_link_many(convert, resample, filter, p->sink, nullptr);
    if (file_.empty()) {
        // A device source has a fixed pad and is linked now. uridecodebin creates its pads later,
        // and onPadAdded links them.
        linked = linked && gst_element_link(p->source, convert);
    } else {
        // The path travels as a property value, never through a pipeline text.
        GError* error = nullptr;
        gchar* uri = gst_filename_to_uri(std::filesystem::absolute(file_).c_str(), &error);
        // A conversion failure is detected through the null uri. The GError is only freed.
        if (error) g_error_free(error);
        if (!uri) linked = false;
        else {
            g_object_set(p->source, "uri", uri, nullptr);
            g_free(uri);
        }
        // The converter is passed as user data. It lives in the same pipeline as the source that
        // emits the signal.
        g_signal_connect(p->source, "pad-added", G_CALLBACK(onPadAdded), convert);
    }
    if (!linked) {
        setError("cannot build the capture pipeline");
        return false;
    }
    if (file_.empty()) {
        // With no usable device, autoaudiosrc falls back to a test tone; a
        // microphone that plays a sine wave would be worse than none.
        if (gst_element_set_state(p->pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            std::string bus = gst::takeBusError(p->pipeline);
            setError(bus.empty() ? "no input device" : bus);
            return false;
        }
        std::string child = gst::autoChildType(p->source);
        if (child.empty() || child == "GstAudioTestSrc" || child == "GstFakeSrc") {
            setError("no input device");
            return false;
        }
    }
    GstStateChangeReturn change = gst_element_set_state(p->pipeline, GST_STATE_PLAYING);
    // A change still pending after kStartWait is not treated as a failure. Only
    // GST_STATE_CHANGE_FAILURE aborts the start.
    if (change == GST_STATE_CHANGE_ASYNC)
        change = gst_element_get_state(p->pipeline, nullptr, nullptr, kStartWait);
    if (change == GST_STATE_CHANGE_FAILURE) {
        std::string bus = gst::takeBusError(p->pipeline);
        setError("cannot capture from " + description_ + (bus.empty() ? "" : ": " + bus));
        return false;
    }
    {
        // The handlers are stored before the thread exists, and pullLoop copies them once at its
        // start.
        std::lock_guard lock(mutex_);
        onChunk_ = std::move(onChunk);
        onError_ = std::move(onError);
        lastError_.clear();
    }
    pipeline_ = std::move(p);
    meter_.reset();
    // The stop flag is cleared and running_ is set before the thread starts, so the loop does not
    // exit at once and isRunning() is already true when start returns.
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { pullLoop(); });
    return true;
}

void GstCaptureSource::pullLoop() {
    // The thread's id is recorded so that stop() can tell when it is called from the chunk
    // handler.
    pullThread_ = std::this_thread::get_id();
    std::string pending;  // decoded bytes not yet making a whole chunk
    ChunkHandler onChunk;
    ErrorHandler onError;
    {
        std::lock_guard lock(mutex_);
        // These are copies, so the handlers are called without holding mutex_.
        onChunk = onChunk_;
        onError = onError_;
    }
    auto* sink = GST_APP_SINK(pipeline_->sink);
    std::string failure;
    while (!stopRequested_.load()) {
        // A null sample means either the kPullWait timeout passed or the stream reached end of
        // stream.
        GstSample* sample = gst_app_sink_try_pull_sample(sink, kPullWait);
        if (!sample) {
            std::string bus = gst::takeBusError(pipeline_->pipeline);
            if (!bus.empty()) {
                failure = "capture failed: " + bus;
                break;
            }
            // A plain timeout: the loop goes back and checks stopRequested_ again.
            if (!gst_app_sink_is_eos(sink)) continue;
            // A file that is not looping ends the loop without a failure. The thread stays
            // joinable until the next start() or stop().
            if (!loop_) break;
            // Start the file again; the chunk being gathered carries on across the seam.
            if (!gst_element_seek_simple(pipeline_->pipeline, GST_FORMAT_TIME,
                                         GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0)) {
                failure = "cannot loop " + description_;
                break;
            }
            continue;
        }
        if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
            GstMapInfo map;
            // A buffer that cannot be mapped is dropped without any error.
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                pending.append(reinterpret_cast<const char*>(map.data), map.size);
                gst_buffer_unmap(buffer, &map);
            }
        }
        gst_sample_unref(sample);
        std::size_t used = 0;
        // Only whole chunks go out. For example, with 2.5 chunks' worth of bytes pending, two
        // chunks are sent and half a chunk is kept for the next sample. The stop flag is checked
        // between chunks, so a stop() from the handler stops the rest.
        while (pending.size() - used >= kCaptureChunkBytes && !stopRequested_.load()) {
            auto* bytes = reinterpret_cast<const std::uint8_t*>(pending.data() + used);
            meter_.measure(bytes, kCaptureChunkBytes);
            if (onChunk) onChunk(bytes, kCaptureChunkBytes);
            used += kCaptureChunkBytes;
        }
        // The sent bytes are erased once, after the inner loop, rather than after every chunk.
        pending.erase(0, used);
    }
    // running_ drops before the error handler runs, so the handler already sees the capture as
    // stopped.
    running_ = false;
    // A failure that comes after a stop was requested is neither recorded nor reported.
    if (!failure.empty() && !stopRequested_.load()) {
        setError(failure);
        if (onError) onError(failure);
    }
}

void GstCaptureSource::stop() {
    // The flag is set first, so the loop exits within about kPullWait even while it waits on a
    // pull.
    stopRequested_ = true;
    // Joining its own thread from inside the handler would fail, so this call only signals the
    // loop.
    if (std::this_thread::get_id() == pullThread_.load()) {
        // Called from the chunk handler: the loop ends after this chunk; the
        // thread is joined by the next start() or by the destructor.
        running_ = false;
        return;
    }
    std::lock_guard startLock(startMutex_);
    if (thread_.joinable()) thread_.join();
    running_ = false;
    // The pipeline is freed only after the thread has been joined, because pullLoop uses pipeline_
    // until it returns.
    pipeline_.reset();
}

}  // namespace platform
