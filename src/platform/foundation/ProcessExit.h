#pragma once

namespace platform {

// Ends the process with code after flushing the standard streams, without
// running static destructors. Worker threads are detached and may still be
// inside a request or a queued block that reaches the run loop, the
// settings or the notification centre; destroying those singletons under
// them would crash the exit. Everything that must last is written when it
// changes (user defaults, databases); what a store writes later is flushed
// first (FlushOnExit), so nothing is lost by skipping them.
//
// The first end runs the flushes; one asked for meanwhile on another thread
// (a second terminating signal while the first one's end runs) waits for it
// and ends the process itself only when that end has not done so within
// kPatienceForTheEndUnderWaySeconds (an end stuck in a flush).
[[noreturn]] void endProcess(int code);

// How long a second end waits for the end under way.
inline constexpr int kPatienceForTheEndUnderWaySeconds = 5;

// How many ends wait for the end under way (a second signal's), so a test
// can tell that the first end is left to finish.
int endsWaitingForTheEndUnderWay();

}  // namespace platform
