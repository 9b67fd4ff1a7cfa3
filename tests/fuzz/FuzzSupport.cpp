#include "fuzz/FuzzSupport.h"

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

}  // namespace fuzzsupport
