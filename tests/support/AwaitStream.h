#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/RunLoop.h"
#include "support/RealTimeBound.h"

namespace testsupport {

// The newest stream once the factory has made at least `count`, pumping the
// main loop while the player fetches its address. A player that never makes
// it fails the test here and the step gets a stream of its own that nothing
// listens to, so a late answer on a loaded machine is one failed test, never
// a null stream that ends the whole test program.
inline std::shared_ptr<platform::FakeStreamingPlayer> awaitStream(const platform::FakeStreamingPlayerFactory& streams,
                                                                   std::size_t count = 1) {
    const bool made = platform::RunLoop::main().runUntil([&] { return streams.streams().size() >= count; },
                                                         platform::seconds(realTimeBound(kWaitSeconds)));
    if (made) return streams.last();
    ADD_FAILURE() << "the player made " << streams.streams().size() << " streams, not " << count;
    return std::make_shared<platform::FakeStreamingPlayer>("");
}

}  // namespace testsupport
