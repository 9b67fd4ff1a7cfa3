#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Helpers shared by the fuzz targets. Each target defines
// LLVMFuzzerTestOneInput; it is built either as a libFuzzer program (clang,
// scripts/fuzz) or linked with FuzzReplayMain.cpp into a plain program that
// replays the committed corpus (CTest).
namespace fuzzsupport {

inline std::string_view bytesOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A private data root for the process, set up once: a manual clock on the
// main run loop and the platform's directories under a fresh temporary
// folder, so loaders read and write only there.
const std::filesystem::path& dataRoot();

// Removes the data root when one was made.
void removeDataRoot();

// Writes bytes to path, replacing what was there.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);

// The amplification oracle: what a target built from one input (bytes kept,
// elements made, characters laid out: whatever the consumer will hold) must
// stay under factor x the input's bytes + constant. A small input that builds
// far more is reported at once and ends the run with the input kept, so a
// reader whose work multiplies its input is found without a huge input.
void expectBuiltWithin(std::string_view what, size_t inputBytes, size_t built, size_t factor,
                       size_t constant);

// Every input the oracle has seen so far, per `what`: the largest built/read
// ratio among inputs of at least kRatioInputBytes (below that the constant
// dominates), as "built from read". Printed to stderr whenever it grows, in
// the libFuzzer builds and when ZORVEK_FUZZ_RATIOS=1 is set, so a run's log
// names the worst amplification it met.
inline constexpr size_t kRatioInputBytes = 64;

// The heap a reader builds: the most bytes allocated at once, above what was
// allocated when it was made, while it lives (every thread's allocations
// count). Measured where AddressSanitizer's allocator reports each
// allocation (the libFuzzer builds, scripts/fuzz); elsewhere (the corpus
// replays under CTest) it reports 0, so its oracle holds trivially there. The first input
// a process sees fills caches that live on (fonts, the database's page
// cache), so targets measure from their second input on (see warmedUp).
class HeapPeak {
public:
    HeapPeak();
    ~HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;
    size_t bytes() const;
    static bool measured();
};

// true from the second call on, once per `what`: a target runs its reader
// once on a fixed input before measuring anything.
bool warmedUp(std::string_view what);

// The time oracle: one input's work must end within a budget. Checked in the
// libFuzzer builds (scripts/fuzz) and when ZORVEK_FUZZ_TIME_BUDGET=1 is set;
// the corpus replays under CTest skip it, since a busy machine would make it
// fail for the wrong reason (time figures belong to the benchmarks). The
// budgets are wall time for one input of the fuzzer's size (a few KB) in the
// sanitizer build on a machine shared with other builds: a second or a few,
// where an input that multiplies its work takes many (libFuzzer's own
// -timeout of 10 s is the last line).
class TimeBudget {
public:
    TimeBudget(std::string_view what, std::chrono::milliseconds budget);
    ~TimeBudget();
    TimeBudget(const TimeBudget&) = delete;
    TimeBudget& operator=(const TimeBudget&) = delete;

private:
    std::string what_;
    std::chrono::milliseconds budget_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace fuzzsupport
