#pragma once

#include <chrono>

// Bounds for the waits of tests on something that happens in real time (an
// answer from the stand-in, a worker's result, a real player starting). The
// bound is reached only when the program is wrong, so it can be generous; it
// must not be reached by a right program on a slow machine: a loaded two-core
// CI machine, or a sanitizer build that runs everything several times slower.
// The factors follow the test time-outs of the sanitizer builds in
// CMakeLists.txt.

#if defined(__SANITIZE_THREAD__)
#define ZORVEK_TEST_SLOW_BUILD 10
#elif defined(__SANITIZE_ADDRESS__)
#define ZORVEK_TEST_SLOW_BUILD 5
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZORVEK_TEST_SLOW_BUILD 10
#elif __has_feature(address_sanitizer)
#define ZORVEK_TEST_SLOW_BUILD 5
#endif
#endif
#ifndef ZORVEK_TEST_SLOW_BUILD
#define ZORVEK_TEST_SLOW_BUILD 1
#endif

namespace testsupport {

inline constexpr double kSlowBuildFactor = ZORVEK_TEST_SLOW_BUILD;

// The usual bound of a wait, before scaling.
inline constexpr double kWaitSeconds = 10;

// The bound, before scaling, of a wait on large work: an answer of
// megabytes served, read and laid out, a file at the size limit sent through
// the stand-in, a real media pipeline. Its time grows with the machine's load
// far more than a usual answer's, and the wait ends as soon as the work does.
inline constexpr double kLargeWorkWaitSeconds = 60;

// A bound of seconds on a quick plain build, scaled for this build.
constexpr double realTimeBound(double seconds) { return seconds * kSlowBuildFactor; }

template <typename Rep, typename Period>
constexpr std::chrono::milliseconds realTimeBound(std::chrono::duration<Rep, Period> bound) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(bound * kSlowBuildFactor);
}

}  // namespace testsupport
