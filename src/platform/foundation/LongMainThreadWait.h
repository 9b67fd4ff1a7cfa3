#pragma once

#include <string>

namespace platform {

// A wait of the main thread behind more work than one short step (about
// 50 ms), found by the code that made it wait (a database queue that ran
// other blocks first). The tests' entry installs a reporter that fails the
// running test; the program installs none, and the finder only counts.
namespace LongMainThreadWait {

using Reporter = void (*)(const std::string& what);
// Gives the reporter installed before.
Reporter setReporter(Reporter reporter);
// Called on the main thread, after the wait.
void report(const std::string& what);

}  // namespace LongMainThreadWait

}  // namespace platform
