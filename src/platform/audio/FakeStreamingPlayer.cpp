/*
 * A scripted test stream: its position advances by the main run loop's clock while the status is
 * Playing, and each report method changes state under mutex_ and then tells the observer what
 * changed. settlePositionLocked folds the time since positionSince_ into position_ and restarts
 * the clock from now, so every status change, stop and freeze settles first and only later time
 * counts from the new state. The observer has its own mutex and is only called after mutex_ is
 * released, so an observer that calls back into status() or currentTime() does not deadlock on the
 * non-recursive mutex_. The factory gives each new stream its follows and duration settings and
 * keeps every stream it made.
 */
#include "platform/audio/FakeStreamingPlayer.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace platform {

FakeStreamingPlayer::FakeStreamingPlayer(std::string url) : url_(std::move(url)) {}

// The caller holds mutex_. For example, position_ 10 with positionSince_ 2 s ago and duration_ 11
// gives 12, clamped to 11, with the clock restarted from now. An unknown duration (0 or less)
// leaves the position unclamped.
void FakeStreamingPlayer::settlePositionLocked() {
    if (!positionSince_) return;
    TimePoint now = RunLoop::main().now();
    position_ += toSeconds(now - *positionSince_);
    if (duration_ > 0) position_ = std::min(position_, duration_);
    positionSince_ = now;
}

void FakeStreamingPlayer::notify(StreamChange change) {
    std::lock_guard guard(observerMutex_);
    if (observer_) observer_(change);
}

void FakeStreamingPlayer::setObserver(Observer observer) {
    std::lock_guard guard(observerMutex_);
    observer_ = std::move(observer);
}

void FakeStreamingPlayer::play() {
    // follows_ is read under the lock, but report is called after the lock is released, because
    // report takes mutex_ itself.
    bool follows;
    {
        std::lock_guard guard(mutex_);
        ++plays_;
        follows = follows_;
    }
    if (follows) report(StreamStatus::Playing);
}

void FakeStreamingPlayer::pause() {
    bool follows;
    {
        std::lock_guard guard(mutex_);
        ++pauses_;
        follows = follows_;
    }
    if (follows) report(StreamStatus::Paused);
}

void FakeStreamingPlayer::stop() {
    std::lock_guard guard(mutex_);
    ++stops_;
    settlePositionLocked();
    positionSince_.reset();
    // The status turns Idle without any notification to the observer, unlike report.
    status_ = StreamStatus::Idle;
}

void FakeStreamingPlayer::report(StreamStatus status) {
    {
        std::lock_guard guard(mutex_);
        settlePositionLocked();
        status_ = status;
        if (status == StreamStatus::Playing) {
            // The clock starts only when it was stopped. A running clock was already moved to now
            // by the settle above, so a repeated Playing report loses no time.
            if (!positionSince_) positionSince_ = RunLoop::main().now();
        } else {
            positionSince_.reset();
        }
    }
    notify(StreamChange::Status);
}

void FakeStreamingPlayer::reportDuration(double seconds) {
    {
        std::lock_guard guard(mutex_);
        duration_ = seconds;
    }
    notify(StreamChange::Duration);
}

void FakeStreamingPlayer::reportBufferingRatio(double ratio) {
    {
        std::lock_guard guard(mutex_);
        ratio_ = ratio;
    }
    notify(StreamChange::BufferingRatio);
}

void FakeStreamingPlayer::reportError(Error error) {
    {
        std::lock_guard guard(mutex_);
        error_ = std::move(error);
    }
    // The error is stored before the status is reported, so an observer that sees Error can
    // already read it through error().
    report(StreamStatus::Error);
}

void FakeStreamingPlayer::finish() {
    {
        std::lock_guard guard(mutex_);
        settlePositionLocked();
        // With no known duration, the position stays where the settle left it.
        if (duration_ > 0) position_ = duration_;
    }
    report(StreamStatus::Finished);
}

void FakeStreamingPlayer::freeze() {
    std::lock_guard guard(mutex_);
    settlePositionLocked();
    // The status is kept and nothing is notified, so the stream still claims to play while
    // currentTime() stops moving.
    positionSince_.reset();
}

void FakeStreamingPlayer::setFollowsCommands(bool follows) {
    std::lock_guard guard(mutex_);
    follows_ = follows;
}

StreamStatus FakeStreamingPlayer::status() const {
    std::lock_guard guard(mutex_);
    return status_;
}

double FakeStreamingPlayer::duration() const {
    std::lock_guard guard(mutex_);
    return duration_;
}

double FakeStreamingPlayer::currentTime() const {
    std::lock_guard guard(mutex_);
    double position = position_;
    // The elapsed time is added to a copy, so reading the time never changes the settled state.
    // The clamp is the same as in settlePositionLocked.
    if (positionSince_) position += toSeconds(RunLoop::main().now() - *positionSince_);
    if (duration_ > 0) position = std::min(position, duration_);
    return position;
}

void FakeStreamingPlayer::setCurrentTime(double seconds) {
    std::lock_guard guard(mutex_);
    seeks_.push_back(seconds);
    // seeks_ records the requested value, but a negative request moves the position to 0.
    position_ = std::max(0.0, seconds);
    // The clock restarts at the new position, so time played before the seek is not added to it.
    if (positionSince_) positionSince_ = RunLoop::main().now();
}

double FakeStreamingPlayer::bufferingRatio() const {
    std::lock_guard guard(mutex_);
    return ratio_;
}

std::optional<Error> FakeStreamingPlayer::error() const {
    std::lock_guard guard(mutex_);
    return error_;
}

int FakeStreamingPlayer::playCount() const {
    std::lock_guard guard(mutex_);
    return plays_;
}

int FakeStreamingPlayer::pauseCount() const {
    std::lock_guard guard(mutex_);
    return pauses_;
}

int FakeStreamingPlayer::stopCount() const {
    std::lock_guard guard(mutex_);
    return stops_;
}

std::vector<double> FakeStreamingPlayer::seeks() const {
    std::lock_guard guard(mutex_);
    return seeks_;
}

bool FakeStreamingPlayer::observed() const {
    std::lock_guard guard(observerMutex_);
    return static_cast<bool>(observer_);
}

std::shared_ptr<StreamingPlayer> FakeStreamingPlayerFactory::makeStream(const std::string& url) {
    auto stream = std::make_shared<FakeStreamingPlayer>(url);
    std::lock_guard guard(mutex_);
    // The stream is created outside the lock. The factory's settings are copied while the lock is
    // held.
    stream->setFollowsCommands(follows_);
    if (duration_ > 0) {
        // Known before anyone observes, as a stream that read its header.
        stream->reportDuration(duration_);
    }
    // Every stream is kept here, which keeps each one alive for as long as the factory lives.
    streams_.push_back(stream);
    return stream;
}

void FakeStreamingPlayerFactory::setHint(const std::string& url) {
    std::lock_guard guard(mutex_);
    hints_.push_back(url);
}

std::vector<std::shared_ptr<FakeStreamingPlayer>> FakeStreamingPlayerFactory::streams() const {
    std::lock_guard guard(mutex_);
    return streams_;
}

std::shared_ptr<FakeStreamingPlayer> FakeStreamingPlayerFactory::last() const {
    std::lock_guard guard(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
}

std::vector<std::string> FakeStreamingPlayerFactory::hints() const {
    std::lock_guard guard(mutex_);
    return hints_;
}

}  // namespace platform
