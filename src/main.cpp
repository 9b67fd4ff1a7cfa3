#include <cstdio>
#include <string>
#include <vector>

#include "common/AppSettings.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/ProgramOptions.h"
#include "shell/VLConfig.h"
#include "shell/ZorvekAppDelegate.h"

int main(int argc, char** argv) {
    auto options = ProgramOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(ProgramOptions::usage().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "zorvek: %s\n%s", options.error.c_str(), ProgramOptions::usage().c_str());
        return 2;
    }

    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    auto& directories = platform::Directories::standard();
    if (options.home) directories.setRoot(*options.home);

    auto& settings = platform::Settings::shared();
    platform::Device::registerDefaults();
    AppSettings::registerDefaults();
    std::string settingsError;
    auto settingsPath = options.settingsFile ? std::filesystem::path(*options.settingsFile)
                                             : directories.root() / "settings.json";
    if (!settings.loadFile(settingsPath, &settingsError))
        std::fprintf(stderr, "zorvek: settings file not used: %s\n", settingsError.c_str());
    if (options.language) settings.set("device.language", *options.language);
    if (options.networkType) settings.set("device.network_type", *options.networkType);
    platform::UserDefaults::standard().reload();
    platform::Localization::shared().setLanguage(platform::Device::language());

    ZorvekAppDelegate delegate;
    delegate.didFinishLaunchingWithOptions();

    auto deadline = platform::seconds(options.runSeconds);
    loop.runUntil([] { return false; }, deadline);

    auto config = VLConfig::currentConfig();
    std::printf("zorvek: data root %s\n", directories.root().c_str());
    if (config)
        std::printf("zorvek: recording %.0f s, pre-roll %.0f s, download %s\n", config->recordTime(),
                    config->preRecordTime(), config->enableDownload() ? "on" : "off");
    return 0;
}
