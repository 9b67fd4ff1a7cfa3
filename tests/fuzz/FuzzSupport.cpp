#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SanitizerSupport.h"
#include "platform/foundation/Settings.h"

namespace fuzzsupport {

namespace {
std::filesystem::path madeRoot;

// The sanitizers' default options (the committed suppressions of the system
// libraries' own caches) live in the platform's library; nothing else of a
// fuzz program uses that part of it, so it is named here to be linked in.
// Without it every input that first loads a font "leaks" fontconfig's cache.
[[gnu::used]] bool (*const keepSanitizerDefaults)() = &platform::sanitizer::leaksFound;
}

const std::filesystem::path& dataRoot() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-fuzz-XXXXXX").string();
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
    std::filesystem::remove_all(madeRoot, ec);
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void expectBuiltWithin(std::string_view what, size_t inputBytes, size_t built, size_t factor,
                       size_t constant) {
    const size_t allowed = factor * inputBytes + constant;
    if (built <= allowed) return;
    std::fprintf(stderr, "amplification: %.*s built %zu from %zu input bytes (allowed %zu x + %zu = %zu)\n",
                 int(what.size()), what.data(), built, inputBytes, factor, constant, allowed);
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

TimeBudget::TimeBudget(std::string_view what, std::chrono::milliseconds budget)
    : what_(what), budget_(budget), start_(std::chrono::steady_clock::now()) {}

TimeBudget::~TimeBudget() {
    if (!timeBudgetsChecked()) return;
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    if (took <= budget_) return;
    std::fprintf(stderr, "time budget: %s took %lld ms (budget %lld ms)\n", what_.c_str(),
                 static_cast<long long>(took.count()), static_cast<long long>(budget_.count()));
    std::abort();
}

}  // namespace fuzzsupport
