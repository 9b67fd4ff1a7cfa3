// The settings file as the program loads it at start, then read back.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = fuzzsupport::dataRoot() / "settings.json";
    fuzzsupport::writeBytes(file, fuzzsupport::bytesOf(data, size));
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
    return 0;
}
