#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/GstRuntime.h"
#include "platform/audio/PipelineWatch.h"
#include "platform/audio/SongFileLimit.h"
#include "platform/audio/StreamingPlayer.h"

typedef struct _GstBin GstBin;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace platform {

// A stream on GStreamer's playbin: http(s) addresses and local files (file
// URLs or plain paths). A thread of its own watches the pipeline's bus, turns
// its messages into status, duration and buffering changes and tells the
// observer there. Network streams pause while their queue refills; what has
// arrived is kept in a nameless file of the data root (StreamBufferFiles),
// at most maxStreamBytes of it: past that the file is a ring, the oldest part
// given up for the newest. A stream that announces more, or whose source
// reads more (one without a length), is refused with kStreamTooLargeErrorCode
// and read no further. An Ogg song one of whose links opens more logical
// streams than kMaxOggStreams is refused before its demuxer builds them
// (a chained file of any number of links plays), and so is a song in
// another container with more tracks open at once. Stopping or
// ending a stream never waits for its pipeline: a worker tears it down.
class GstStreamingPlayer final : public StreamingPlayer {
public:
    // A song plays one stream; one link of an Ogg file may open a few more
    // (a skeleton, a picture), and one that opens more is refused. The
    // links of a chained file play one after another, each its own streams.
    static constexpr std::size_t kMaxOggStreams = 16;

    GstStreamingPlayer(std::string url, GstRuntime::Output output, std::int64_t maxStreamBytes = kMaxSongFileBytes,
                       std::size_t maxOggStreams = kMaxOggStreams);
    ~GstStreamingPlayer() override;
    GstStreamingPlayer(const GstStreamingPlayer&) = delete;
    GstStreamingPlayer& operator=(const GstStreamingPlayer&) = delete;

    const std::string& url() const override { return url_; }
    void play() override;
    void pause() override;
    void stop() override;
    StreamStatus status() const override;
    double duration() const override;
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    double bufferingRatio() const override;
    std::optional<Error> error() const override;
    void setObserver(Observer observer) override;

    // Fetches and decodes up to the first sample without playing (the
    // pre-buffer hint); status stays idle.
    void preroll();

    // The address GStreamer is given: URLs as they are, plain paths as file URIs.
    static std::string uriFor(const std::string& url);

    // Every state handed to the pipeline, and whether the pipeline was still
    // settling an earlier change then (as GStreamer itself tells it), so a
    // test can see the order of the changes. Runs on the thread that hands
    // the state over; set it before play.
    struct StateRequest {
        int state;  // GstState
        bool whileSettling;
    };
    void setStateRequestObserver(std::function<void(StateRequest)> observer);

    // Runs a bus message through the stream's handler on the caller's
    // thread, as the bus thread does: a test hands it a report GStreamer
    // sends at a moment the test could not otherwise choose.
    void handleBusMessage(GstMessage* message) { handle(message); }

    // How many of the Ogg demuxer's reads were answered with the refusal of
    // a link of too many streams: one, when the refusal ends its work.
    std::size_t refusedOggReads() const { return watch_.get()->refusedReads(); }

    // The application messages the probes post for the bus thread.
    static constexpr const char* kReadPastLimitMessage = "zorvek-stream-read-past-limit";
    static constexpr const char* kTooManyStreamsMessage = "zorvek-stream-too-many-streams";

private:

    void busLoop();
    void handle(GstMessage* message);
    void onStateChanged(int oldState, int newState, int pending);
    void onBuffering(int percent);
    void refreshDuration();
    // Refuses a stream that announces more bytes than it may keep.
    void refuseIfTooLarge();
    // Stops the transfer for good and says why.
    void refuse(Error error);
    static Error tooLarge();
    // playbin's source-setup: every byte the source reads is counted.
    static void countWhatTheSourceReads(GstElement* playbin, GstElement* source, void* watch);
    // playbin's deep-element-added: an Ogg demuxer's reads are counted.
    static void boundOggStreams(GstBin* playbin, GstBin* bin, GstElement* element, void* watch);
    // Brings the pipeline towards the state the owner and the queue call for.
    void applyWantedState();
    void onAsyncSettled();
    void refreshBufferingRatio(int percent);
    void setStatus(StreamStatus status);
    void fail(Error error);
    void notify(StreamChange change);
    void shutDown();
    // gst_element_set_state, told to the state request observer first.
    int requestState(int state);

    const std::string url_;
    const bool network_;
    const std::int64_t maxStreamBytes_;
    bool refused_ = false;  // under mutex_: announced or read more than it may keep
    // What the pipeline's threads count, shared with its probes and handlers.
    PipelineWatchRef watch_;
    GstElement* pipeline_ = nullptr;  // owned; released in the destructor
    std::thread busThread_;
    std::atomic<bool> quitting_{false};

    mutable std::mutex mutex_;
    StreamStatus status_ = StreamStatus::Idle;
    int target_ = 0;          // GstState the owner asked for; 0 none yet
    bool buffering_ = false;  // paused by us while a network queue refills
    // A network stream goes to PLAYING only once it has prerolled and its
    // queue is full; asked for PLAYING while it still prerolls, a pipeline
    // whose target is then moved to PAUSED and back can stay in PAUSED for
    // good, so one state change runs at a time and the next waits for it.
    bool prerolled_ = false;
    bool settling_ = false;   // an asynchronous state change is under way
    int requested_ = 0;       // the GstState last handed to the pipeline
    bool stopped_ = false;
    double duration_ = 0;
    mutable double lastPosition_ = 0;  // the last position the pipeline gave
    double ratio_ = 0;
    std::optional<Error> error_;

    std::mutex stateChangeMutex_;  // held while a state is chosen and handed to the pipeline
    std::mutex observerMutex_;  // held while the observer runs
    Observer observer_;
    std::function<void(StateRequest)> stateRequestObserver_;  // under stateChangeMutex_
};

// Real streams; a hinted address is prerolled and handed out by the next
// makeStream for it.
class GstStreamingPlayerFactory final : public StreamingPlayerFactory {
public:
    explicit GstStreamingPlayerFactory(GstRuntime::Output output = GstRuntime::Output::Automatic) : output_(output) {}
    std::shared_ptr<StreamingPlayer> makeStream(const std::string& url) override;
    void setHint(const std::string& url) override;

private:
    GstRuntime::Output output_;
    std::mutex mutex_;
    std::shared_ptr<GstStreamingPlayer> hinted_;
};

}  // namespace platform
