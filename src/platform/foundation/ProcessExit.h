#pragma once

namespace platform {

// Ends the process with code after flushing the standard streams, without
// running static destructors. Worker threads are detached and may still be
// inside a request or a queued block that reaches the run loop, the
// settings or the notification centre; destroying those singletons under
// them would crash the exit. Everything that must last is written when it
// changes (user defaults, databases); what a store writes later is flushed
// first (FlushOnExit), so nothing is lost by skipping them.
[[noreturn]] void endProcess(int code);

}  // namespace platform
