#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {

// What a stream is doing, as the music player tells them apart.
enum class StreamStatus { Idle, Buffering, Playing, Paused, Finished, Error };

// The code of the error a stream reports when it announces more bytes than
// a song may hold on the disk (kMaxSongFileBytes): it is refused, not played.
inline constexpr long kStreamTooLargeErrorCode = -1103;

// What changed when a stream calls its observer.
enum class StreamChange { Status, Duration, BufferingRatio };

const char* toString(StreamStatus status);

// One audio stream: an http(s) address or a local file, played from the start.
// Commands may come from any thread. The observer runs on the stream's own
// thread; receivers hand the change over to their own thread and read the
// values again there.
class StreamingPlayer {
public:
    using Observer = std::function<void(StreamChange)>;

    virtual ~StreamingPlayer() = default;

    virtual const std::string& url() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Ends playback for good and releases the device; a stopped stream is idle.
    virtual void stop() = 0;

    virtual StreamStatus status() const = 0;
    // Seconds; 0 while unknown.
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // Share of the stream that has arrived, 0 to 1.
    virtual double bufferingRatio() const = 0;
    // Why the stream reports Error, when it does.
    virtual std::optional<Error> error() const = 0;

    // Replaces the observer. Once setObserver returns, the previous observer
    // is never called again, so an owner can drop what it captured.
    virtual void setObserver(Observer observer) = 0;
};

// Makes streams, so the music player can run on real audio or on a fake.
class StreamingPlayerFactory {
public:
    virtual ~StreamingPlayerFactory() = default;
    virtual std::shared_ptr<StreamingPlayer> makeStream(const std::string& url) = 0;
    // Pre-buffer hint: the stream most likely wanted next. A factory may start
    // fetching it so that makeStream for that address starts sooner.
    virtual void setHint(const std::string& url) = 0;
};

// The share of an expected size that has arrived, 0 to 1; an unknown or zero
// size gives 0 rather than a division by zero.
double bufferingRatioOf(double received, double expected);

}  // namespace platform
