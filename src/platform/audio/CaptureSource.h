#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/audio/AudioFormat.h"

namespace platform {

// Where captured audio comes from: the default input device, an audio file
// played at real-time pace, or (in tests) a source stepped chunk by chunk.
// Every chunk is exactly kCaptureChunkBytes of 8000 Hz mono S16LE.
//
// Chunks are delivered on the source's own thread (the stepping thread for a
// manual source), one at a time, in order; the handler must not block on the
// network or a database. The bytes are valid only during the call.
class CaptureSource {
public:
    using ChunkHandler = std::function<void(const std::uint8_t* bytes, std::size_t length)>;
    // A failure after a successful start (device lost, file unreadable).
    using ErrorHandler = std::function<void(const std::string& message)>;

    virtual ~CaptureSource() = default;

    // Begins delivering chunks. false when the source cannot start; the reason
    // is then in lastError(). A started source must be stopped before it can
    // be started again.
    virtual bool start(ChunkHandler onChunk, ErrorHandler onError = nullptr) = 0;
    // Stops at once. When stop() returns, no chunk handler is running and none
    // will run again. Safe to call when not running and from any thread; called
    // from inside the chunk handler, the current chunk finishes and no other
    // follows.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual std::string lastError() const = 0;

    // Level metering: while enabled, the average power of the last delivered
    // chunk in dB (0 dB = full scale; kSilenceDb for silence or no chunk yet).
    // While disabled, averagePowerDb() reports kSilenceDb.
    virtual void setMeteringEnabled(bool enabled) = 0;
    virtual float averagePowerDb() const = 0;
};

}  // namespace platform
