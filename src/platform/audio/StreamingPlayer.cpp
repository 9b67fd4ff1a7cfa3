/*
 * Gives stream statuses lowercase names and computes a buffering share clamped to the range 0 to
 * 1.
 */
#include "platform/audio/StreamingPlayer.h"

#include <algorithm>

namespace platform {

const char* toString(StreamStatus status) {
    switch (status) {
        case StreamStatus::Idle: return "idle";
        case StreamStatus::Buffering: return "buffering";
        case StreamStatus::Playing: return "playing";
        case StreamStatus::Paused: return "paused";
        case StreamStatus::Finished: return "finished";
        case StreamStatus::Error: return "error";
    }
    // Reached only for a value outside the enum's named cases.
    return "unknown";
}

double bufferingRatioOf(double received, double expected) {
    // The negated comparisons also reject NaN; received 30 against expected 20 clamps to 1.
    if (!(expected > 0) || !(received > 0)) return 0;
    return std::clamp(received / expected, 0.0, 1.0);
}

}  // namespace platform
