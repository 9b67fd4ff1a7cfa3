#pragma once

// What a sanitizer build needs from the program itself: the process ends
// through _Exit (see ProcessExit.h), which skips the sanitizers' exit-time
// reports, so the leak check is asked for explicitly. Without sanitizers
// these do nothing.
namespace platform::sanitizer {

// The exit code of a run whose sanitizer found a fault.
inline constexpr int kFailureExitCode = 66;

// Runs the leak checker now (AddressSanitizer builds); true when it reported
// a leak that no committed suppression covers. False in other builds.
bool leaksFound();

}  // namespace platform::sanitizer
