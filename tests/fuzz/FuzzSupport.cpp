/*
 * Shared helpers for the fuzz targets. `dataRoot` sets up, once per process, a temporary folder
 * plus a manual clock on the main run loop. `expectBuiltWithin` aborts when a target builds more
 * than a linear bound of its input and logs the largest ratio seen. `HeapPeak` tracks peak heap
 * through AddressSanitizer's malloc/free hooks, counting only while an instance lives. `warmedUp`
 * and `TimeBudget` let targets skip the first input and abort on slow work at scope end.
 */
#include "fuzz/FuzzSupport.h"

// Where AddressSanitizer's allocator runs, it reports every allocation; the
// heap is measured in the libFuzzer builds (the corpus replays of a
// sanitizer build under CTest leave it, as they leave the time).
#if defined(ZORVEK_FUZZING)
#if defined(__SANITIZE_ADDRESS__)
#define ZORVEK_FUZZ_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVEK_FUZZ_HEAP 1
#endif
#endif
#endif
#ifdef ZORVEK_FUZZ_HEAP
// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" {
// Declared only when the heap is measured, so builds without AddressSanitizer never reference
// these symbols.
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_get_ownership(const volatile void* p);
}
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SanitizerSupport.h"
#include "platform/foundation/Settings.h"

namespace fuzzsupport {

namespace {
// Set only once `dataRoot` has succeeded, so `removeDataRoot` before that does nothing.
std::filesystem::path madeRoot;

// The sanitizers' default options (the committed suppressions of the system
// libraries' own caches) live in the platform's library; nothing else of a
// fuzz program uses that part of it, so it is named here to be linked in.
// Without it every input that first loads a font "leaks" fontconfig's cache.
[[gnu::used]] bool (*const keepSanitizerDefaults)() = &platform::sanitizer::leaksFound;
}

const std::filesystem::path& dataRoot() {
    static const std::filesystem::path root = [] {
        // `mkdtemp` replaces the trailing X's in place through the string's writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-fuzz-XXXXXX").string();
        // A throw leaves the static uninitialized, so a later call tries again.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary data root");
        auto& loop = platform::RunLoop::main();
        loop.adoptCurrentThread();
        loop.setClock(std::make_shared<platform::ManualClock>());
        platform::Directories::standard().setRoot(pattern);
        platform::Device::registerDefaults();
        madeRoot = pattern;
        return std::filesystem::path(pattern);
    }();
    return root;
}

void removeDataRoot() {
    if (madeRoot.empty()) return;
    std::error_code ec;
    // The `error_code` overload makes a failed removal silent instead of throwing.
    std::filesystem::remove_all(madeRoot, ec);
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    // Missing parent folders are made first. The file is truncated, so a shorter input leaves no
    // old bytes behind.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

namespace {
// Always on in libFuzzer builds. Elsewhere it is on only when the variable is exactly "1".
bool ratiosPrinted() {
#ifdef ZORVEK_FUZZING
    return true;
#else
    const char* flag = std::getenv("ZORVEK_FUZZ_RATIOS");
    return flag && std::string_view(flag) == "1";
#endif
}

// The largest ratio seen per oracle, as (built, read) of the input that gave it.
void noteRatio(std::string_view what, size_t inputBytes, size_t built) {
    // Inputs under 64 bytes are skipped, since there the constant dominates.
    if (inputBytes < kRatioInputBytes || !ratiosPrinted()) return;
    // `std::less<>` lets `find` take the `string_view` without building a string.
    static std::map<std::string, std::pair<size_t, size_t>, std::less<>> largest;
    auto it = largest.find(what);
    // Seeded as 0/1, so the first qualifying input with any built bytes prints. An input that
    // built 0 never does.
    if (it == largest.end()) it = largest.emplace(std::string(what), std::pair<size_t, size_t>{0, 1}).first;
    auto& [keptBuilt, keptRead] = it->second;
    // built / inputBytes > keptBuilt / keptRead, without dividing.
    if (static_cast<unsigned __int128>(built) * keptRead <= static_cast<unsigned __int128>(keptBuilt) * inputBytes)
        return;
    keptBuilt = built;
    keptRead = inputBytes;
    std::fprintf(stderr, "ratio: %.*s %.2f (built %zu from %zu input bytes)\n", int(what.size()), what.data(),
                 double(built) / double(inputBytes), built, inputBytes);
}
}  // namespace

void expectBuiltWithin(std::string_view what, size_t inputBytes, size_t built, size_t factor,
                       size_t constant) {
    // Noted before the check, so an input that aborts still has its ratio logged first.
    noteRatio(what, inputBytes, built);
    // Example: a 10-byte input with factor 2 and constant 4 may build 24.
    const size_t allowed = factor * inputBytes + constant;
    if (built <= allowed) return;
    std::fprintf(stderr, "amplification: %.*s built %zu from %zu input bytes (allowed %zu x + %zu = %zu)\n",
                 int(what.size()), what.data(), built, inputBytes, factor, constant, allowed);
    // Aborting makes libFuzzer keep the input as a crash.
    std::abort();
}

namespace {
bool timeBudgetsChecked() {
#ifdef ZORVEK_FUZZING
    return true;
#else
    const char* flag = std::getenv("ZORVEK_FUZZ_TIME_BUDGET");
    return flag && std::string_view(flag) == "1";
#endif
}
}  // namespace

namespace {
#ifdef ZORVEK_FUZZ_HEAP
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};
std::atomic<int> heapWatchers{0};

void onMalloc(const volatile void*, size_t size) {
    // The hooks see every allocation in the process. They count only while some `HeapPeak` is
    // alive.
    if (heapWatchers.load(std::memory_order_relaxed) == 0) return;
    const long long now = heapNow.fetch_add((long long)size, std::memory_order_relaxed) + (long long)size;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    // On failure `compare_exchange_weak` reloads `peak`. The loop ends once the stored peak is at
    // least `now`, including when another thread raised it.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void onFree(const volatile void* pointer) {
    if (heapWatchers.load(std::memory_order_relaxed) == 0 || !pointer) return;
    // The free hook gets no size, so it asks the allocator. Pointers it does not own are skipped.
    if (!__sanitizer_get_ownership(pointer)) return;
    heapNow.fetch_sub((long long)__sanitizer_get_allocated_size(pointer),
                      std::memory_order_relaxed);
}

// Installed by a namespace-scope initializer before any target runs.
[[maybe_unused]] const bool hooksInstalled = [] {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return true;
}();
#endif
}  // namespace

HeapPeak::HeapPeak() {
#ifdef ZORVEK_FUZZ_HEAP
    // Counting restarts from zero here, so a `HeapPeak` made while another lives resets the
    // counters both read. Frees of older blocks can drive `heapNow` below zero.
    heapNow = 0;
    heapPeak = 0;
    ++heapWatchers;
#endif
}

HeapPeak::~HeapPeak() {
#ifdef ZORVEK_FUZZ_HEAP
    --heapWatchers;
#endif
}

size_t HeapPeak::bytes() const {
#ifdef ZORVEK_FUZZ_HEAP
    // Clamped because `heapNow`, and so the peak, can be negative.
    return size_t(std::max(0LL, heapPeak.load()));
#else
    return 0;
#endif
}

bool HeapPeak::measured() {
#ifdef ZORVEK_FUZZ_HEAP
    return true;
#else
    return false;
#endif
}

bool warmedUp(std::string_view what) {
    static std::map<std::string, bool, std::less<>> seen;
    // `emplace` leaves an existing key alone, so only the first call per name reports it as new.
    auto [it, first] = seen.emplace(std::string(what), true);
    (void)it;
    return !first;
}

// Timing starts at construction. The destructor checks it, so the enclosing scope is the work
// measured.
TimeBudget::TimeBudget(std::string_view what, std::chrono::milliseconds budget)
    : what_(what), budget_(budget), start_(std::chrono::steady_clock::now()) {}

TimeBudget::~TimeBudget() {
    // The environment is read at destruction, once per budget.
    if (!timeBudgetsChecked()) return;
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    // Work that takes exactly the budget passes.
    if (took <= budget_) return;
    std::fprintf(stderr, "time budget: %s took %lld ms (budget %lld ms)\n", what_.c_str(),
                 static_cast<long long>(took.count()), static_cast<long long>(budget_.count()));
    std::abort();
}

}  // namespace fuzzsupport
