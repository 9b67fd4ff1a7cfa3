// The settings file as the program loads it at start, then read back.
//
// What it builds: the file's tree (at most one value a byte, ~100 bytes a
// value) and the flat key table made from its top object, so the heap stays
// under 400 bytes an input byte above a fixed cost.
#include <chrono>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Settings.h"

namespace {
void load(std::string_view bytes) {
    const auto file = fuzzsupport::dataRoot() / "settings.json";
    fuzzsupport::writeBytes(file, bytes);
    auto& settings = platform::Settings::shared();
    settings.reset();
    std::string error;
    settings.loadFile(file, &error);
    for (const char* key : {"a", "service.web_api", "device.screen_height", ""}) {
        settings.string(key);
        settings.number(key, 1);
        settings.flag(key, false);
        settings.value(key);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("settings")) load(R"({"a": "b"})");
    fuzzsupport::TimeBudget budget("settings", std::chrono::milliseconds(3000));
    fuzzsupport::HeapPeak heap;
    load(fuzzsupport::bytesOf(data, size));
    fuzzsupport::expectBuiltWithin("settings heap", size, heap.bytes(), 400, 1024 * 1024);
    return 0;
}
