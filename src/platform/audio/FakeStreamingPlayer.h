#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/StreamingPlayer.h"
#include "platform/foundation/Clock.h"

namespace platform {

// A stream that a test scripts. Its position moves with the main run loop's
// clock while it plays, so a manual clock drives it; changes reach the
// observer at once, on the thread that caused them. By default it obeys like
// a fast real stream (play reports playing, pause reports paused); a test can
// turn that off and report every status itself.
class FakeStreamingPlayer final : public StreamingPlayer {
public:
    explicit FakeStreamingPlayer(std::string url);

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

    // Script.
    void setFollowsCommands(bool follows);
    void report(StreamStatus status);  // sets the status and tells the observer
    void reportDuration(double seconds);
    void reportBufferingRatio(double ratio);
    void reportError(Error error);
    void finish();  // position to the end, then Finished
    // The position stops where it is while the status stays, as a stream
    // whose pipeline stalled without a word.
    void freeze();

    // What the owner did.
    int playCount() const;
    int pauseCount() const;
    int stopCount() const;
    std::vector<double> seeks() const;
    bool observed() const;

private:
    void settlePositionLocked();
    void notify(StreamChange change);

    const std::string url_;
    mutable std::mutex mutex_;
    StreamStatus status_ = StreamStatus::Idle;
    bool follows_ = true;
    double duration_ = 0;
    double ratio_ = 0;
    double position_ = 0;                // at positionSince_
    std::optional<TimePoint> positionSince_;  // set while the position moves
    std::optional<Error> error_;
    int plays_ = 0, pauses_ = 0, stops_ = 0;
    std::vector<double> seeks_;
    mutable std::mutex observerMutex_;
    Observer observer_;
};

// Hands out fake streams and keeps every one it made, so a test can reach
// the stream the player is using.
class FakeStreamingPlayerFactory final : public StreamingPlayerFactory {
public:
    std::shared_ptr<StreamingPlayer> makeStream(const std::string& url) override;
    void setHint(const std::string& url) override;

    // Settings given to every new stream.
    void setFollowsCommands(bool follows) { follows_ = follows; }
    void setDuration(double seconds) { duration_ = seconds; }

    std::vector<std::shared_ptr<FakeStreamingPlayer>> streams() const;
    std::shared_ptr<FakeStreamingPlayer> last() const;  // nullptr when none
    std::vector<std::string> hints() const;

private:
    mutable std::mutex mutex_;
    bool follows_ = true;
    double duration_ = 0;
    std::vector<std::shared_ptr<FakeStreamingPlayer>> streams_;
    std::vector<std::string> hints_;
};

}  // namespace platform
