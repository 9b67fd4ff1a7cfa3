#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio/GstRuntime.h"
#include "platform/audio/GstStreamPipeline.h"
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
// streams than kMaxOggStreams is refused before its demuxer builds them (a
// chained file of any number of links plays), and so is a song in another
// container with more tracks open at once, as soon as the bound is passed,
// however long its demuxer goes on building what it read.
//
// No call waits for the pipeline: play, pause, stop, a seek and a refusal
// hand their state changes to the pipeline's own worker and return at once,
// and the teardown (the bus thread joined, the pipeline set to NULL and let
// go) runs there too, so the player may go while its pipeline still ends
// (GstStreamPipeline says which thread holds what). The state lock, held
// across every state change, is taken only by that worker: a test in which
// the main thread would wait for it fails (WorkerSideMutex).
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
    using StateRequest = GstStreamPipeline::StateRequest;
    void setStateRequestObserver(std::function<void(StateRequest)> observer);

    // Runs a bus message through the stream's handler on the caller's
    // thread, as the bus thread does: a test hands it a report GStreamer
    // sends at a moment the test could not otherwise choose.
    void handleBusMessage(GstMessage* message) { pipeline_->handle(message); }

    // How many of the Ogg demuxer's reads were answered with the refusal of
    // a link of too many streams: one, when the refusal ends its work.
    std::size_t refusedOggReads() const { return watch_.get()->refusedReads(); }

    // The application messages the probes post for the bus thread.
    static constexpr const char* kReadPastLimitMessage = "zorvek-stream-read-past-limit";
    static constexpr const char* kTooManyStreamsMessage = "zorvek-stream-too-many-streams";
    static constexpr const char* kFormatNotPlayedMessage = "zorvek-stream-format-not-played";

private:
    // Another pipeline reading songs (the tag reader's) gets the same bounds.
    friend void boundPipelineReads(GstElement* playbin, PipelineWatch* watch, bool countSourceBytes);
    // playbin's source-setup: every byte the source reads is counted.
    static void countWhatTheSourceReads(GstElement* playbin, GstElement* source, void* watch);
    // playbin's deep-element-added: an Ogg demuxer's reads are counted.
    static void boundOggStreams(GstBin* playbin, GstBin* bin, GstElement* element, void* watch);

    const std::string url_;
    // What the pipeline's threads count, shared with its probes and handlers.
    PipelineWatchRef watch_;
    std::shared_ptr<GstStreamPipeline> pipeline_;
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
