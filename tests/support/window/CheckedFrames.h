#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/render/SdlHost.h"
#include "platform/render/ViewRenderer.h"
#include "support/RealTimeBound.h"

namespace testsupport {

// Runs a window's frames as time passes on the test's manual clock: after
// each frame the clock moves on by step with no work and no input between,
// so the frames after the first follow the running animations only, as a
// window's do between two events. Ends after frames frames, or sooner once
// nothing animates in window any more.
inline void runFramesAsTimePasses(platform::SdlHost& host, platform::ManualClock& clock, const platform::View& window,
                                  long frames, double step) {
    long seen = host.frameStats().looks;
    const long from = seen, until = seen + frames;
    host.runUntil(
        [&] {
            if (host.frameStats().looks != seen) {
                seen = host.frameStats().looks;
                if (seen > from + 1 && platform::animationPace(window) == platform::AnimationPace::None) return true;
                clock.advance(platform::seconds(step));
            }
            return seen >= until;
        },
        realTimeBound(kWaitSeconds));
    host.resume();
}

// What the host's frame check found, one line each ("" when nothing).
inline std::string frameCheckFindings(const platform::SdlHost& host) {
    std::string found;
    if (!host.frameCheck()) return "the frame check is off";
    for (const auto& difference : host.frameCheck()->differences()) found += difference.describe() + "\n";
    return found;
}

}  // namespace testsupport
