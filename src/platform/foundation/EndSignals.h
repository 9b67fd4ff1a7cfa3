#pragma once

namespace platform {

// The ways a desktop ends a program without asking it (SIGTERM from a
// session's end or a service manager, SIGINT from a terminal, SIGHUP when
// the terminal goes) become the program's normal end: the main thread runs
// endProcess, which stores what the user saw done, with the code 128 + the
// signal's number. A second such signal, when the main thread has not
// reached the end (it may be waiting on a long step), ends the process from
// the watching thread, still running the queues and the flushes.
//
// Installed once, on the main thread, before any window: SDL then leaves
// these signals to us.
class EndSignals {
public:
    static void install();
};

}  // namespace platform
