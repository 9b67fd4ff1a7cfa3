#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/StreamingPlayer.h"
#include "platform/foundation/WorkerSideMutex.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace platform {

class DispatchQueue;
class OggLinkSpan;

// What a GstStreamingPlayer drives: one playbin, the thread that reads its
// bus and the worker that hands it its states. It is shared (the player,
// the bus thread and the worker's queued work each hold it), so the player
// may go while its pipeline still settles or ends: nothing reaches a player
// that has gone, and the last holder, whichever thread that is on, frees
// only what the teardown left (the pipeline itself is let go on a worker).
//
// Threads:
// - Commands (play, pause, stop, preroll, setCurrentTime) come from any
//   thread, often the main one: they change what is wanted under mutex_
//   and return at once. Every call that can block on the pipeline (a state
//   change, a seek) runs on the pipeline's own serial worker, one per
//   pipeline, and the teardown (joining the bus thread, NULL, freeing)
//   runs there too, handed over by the shared teardown queue.
// - The bus thread turns the pipeline's messages into status, duration and
//   buffering changes and tells the observer; it hands state changes to
//   the worker and never waits for one.
// - mutex_ guards the values below it and is held only for a few
//   instructions, on every thread. stateLock_ is held across
//   gst_element_set_state and may be held for as long as the pipeline
//   takes (a demuxer that builds tracks for minutes): only the worker takes
//   it, and the main thread never (a test that set an observer takes it
//   before the pipeline starts).
class GstStreamPipeline : public std::enable_shared_from_this<GstStreamPipeline> {
public:
    struct StateRequest {
        int state;  // GstState
        bool whileSettling;
    };

    // Takes the caller's reference to pipeline (nullptr: it could not be made).
    // links: where the Ogg demuxer's link lies, so a seek stays inside it.
    GstStreamPipeline(GstElement* pipeline, bool network, std::int64_t maxStreamBytes,
                      std::shared_ptr<OggLinkSpan> links = nullptr);
    ~GstStreamPipeline();
    GstStreamPipeline(const GstStreamPipeline&) = delete;
    GstStreamPipeline& operator=(const GstStreamPipeline&) = delete;

    // Starts the bus thread; once, after the pipeline is shared.
    void start();

    void play();
    void pause();
    // Hands the teardown over and returns; the stream is idle for good.
    void stop();
    void preroll();
    StreamStatus status() const;
    double duration() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    double bufferingRatio() const;
    std::optional<Error> error() const;
    void setObserver(StreamingPlayer::Observer observer);
    void setStateRequestObserver(std::function<void(StateRequest)> observer);
    void handle(GstMessage* message);

private:
    void busLoop();
    void onStateChanged(int oldState, int newState, int pending);
    void onBuffering(int percent);
    void refreshDuration();
    void refuseIfTooLarge();
    void refuse(Error error);
    static Error tooLarge();
    // Asks the worker to bring the pipeline towards the wanted state.
    void applyWantedState();
    // On the worker: one state change at a time, chosen again as each settles.
    void applyWantedStateNow();
    void onAsyncSettled();
    void refreshBufferingRatio(int percent);
    void setStatus(StreamStatus status);
    void fail(Error error);
    void notify(StreamChange change);
    // On the worker, last: the bus thread joined, the pipeline NULL and let go.
    void tearDown();
    int requestState(int state);

    const bool network_;
    const std::int64_t maxStreamBytes_;
    const std::shared_ptr<OggLinkSpan> links_;  // written by the demuxer's thread, read by the worker
    GstElement* pipeline_;  // owned; let go by tearDown, read under mutex_ after start
    std::shared_ptr<DispatchQueue> worker_;
    std::thread busThread_;
    std::atomic<bool> quitting_{false};

    mutable std::mutex mutex_;
    bool refused_ = false;  // announced or read more than it may keep; no state asked but READY
    StreamStatus status_ = StreamStatus::Idle;
    int target_ = 0;          // GstState the owner asked for; 0 none yet
    bool buffering_ = false;  // paused by us while a network queue refills
    // A network stream goes to PLAYING only once it has prerolled and its
    // queue is full; asked for PLAYING while it still prerolls, a pipeline
    // whose target is then moved to PAUSED and back can stay in PAUSED for
    // good, so one state change runs at a time and the next waits for it.
    bool prerolled_ = false;
    bool settling_ = false;  // an asynchronous state change is under way
    int requested_ = 0;      // the GstState last handed to the pipeline
    bool stopped_ = false;
    double duration_ = 0;
    mutable double lastPosition_ = 0;  // the last position the pipeline gave
    double ratio_ = 0;
    std::optional<Error> error_;

    WorkerSideMutex stateLock_{"the stream pipeline's state lock"};
    std::mutex observerMutex_;  // held while the observer runs
    StreamingPlayer::Observer observer_;
    std::function<void(StateRequest)> stateRequestObserver_;  // under stateLock_
};

}  // namespace platform
