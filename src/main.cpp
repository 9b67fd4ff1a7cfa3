#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/AppSettings.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/StreamBufferFiles.h"
#include "platform/foundation/Device.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/DataRootPrivacy.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/EndSignals.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/ProcessExit.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/LoopFrameCheck.h"
#include "platform/render/SdlHost.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/DesktopNotifications.h"
#include "platform/ui/TestDriver.h"
#include "shell/AreaWiring.h"
#include "shell/DriverScript.h"
#include "shell/ProgramOptions.h"
#include "recognition/RecordSingleton.h"
#include "screens/home/SingleResultViewController.h"
#include "kit/ShellServices.h"
#include "shell/ZorvekAppDelegate.h"

namespace {

constexpr const char* kIconFile = "zorvek_icon@2x.png";

// Where the headless start screen goes unless --snapshot says otherwise.
std::filesystem::path defaultSnapshotPath(const platform::Directories& directories) {
    return directories.root() / "snapshots" / "start.png";
}

bool pumpFor(const std::function<bool()>& pred, double seconds) {
    return platform::RunLoop::main().runUntil(pred, platform::seconds(seconds));
}

// Runs the script's steps; pumpFor lets time pass in the headless loop or the window.
int runScript(ZorvekAppDelegate& delegate, const std::string& file, platform::TestDriver& driver,
              DriverScript::Hooks hooks) {
    std::string error;
    auto script = DriverScript::load(file, &error);
    if (!script) {
        std::fprintf(stderr, "zorvek: script not run: %s\n", error.c_str());
        return 2;
    }
    hooks.background = [&] { delegate.applicationDidEnterBackground(); };
    hooks.foreground = [&] { delegate.applicationWillEnterForeground(); };
    std::string failed = script->run(driver, hooks, std::cout);
    return failed.empty() ? 0 : 1;
}

// Under the frame check: what it found, and a failure when anything differed.
int reportFrameCheck(const platform::FrameCheck* check, int status) {
    if (!check) return status;
    std::printf("zorvek: frame check: %ld frames checked, %ld differed from a whole render\n", check->framesChecked(),
                check->differenceCount());
    return status == 0 && check->differenceCount() > 0 ? 1 : status;
}

int runHeadlessSteps(ZorvekAppDelegate& delegate, const ProgramOptions& options, const platform::Directories& directories) {
    auto snapshots = std::make_shared<platform::CairoSnapshotWriter>();
    platform::TestDriver driver(delegate.window(), snapshots);
    // Let what the start-up posted run (and quick answers arrive) before the picture.
    pumpFor([] { return false; }, options.runSeconds.value_or(0.5));
    if (options.script) {
        DriverScript::Hooks hooks;
        hooks.pumpFor = pumpFor;
        return runScript(delegate, *options.script, driver, hooks);
    }
    std::filesystem::path path = options.snapshot ? std::filesystem::path(*options.snapshot)
                                                  : defaultSnapshotPath(directories);
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    auto written = driver.snapshot(path);
    if (!written) {
        std::fprintf(stderr, "zorvek: snapshot not written: %s\n", written.error.c_str());
        return 1;
    }
    std::printf("zorvek: snapshot of the start screen written to %s\n", path.c_str());
    return 0;
}

int runHeadless(ZorvekAppDelegate& delegate, const ProgramOptions& options, const platform::Directories& directories) {
    // Frames are drawn and checked as the loop turns, where no window draws them.
    std::unique_ptr<platform::LoopFrameCheck> frameCheck;
    if (platform::FrameCheck::requested()) frameCheck = std::make_unique<platform::LoopFrameCheck>();
    const int status = runHeadlessSteps(delegate, options, directories);
    return reportFrameCheck(frameCheck ? &frameCheck->check() : nullptr, status);
}

// Whether the data root is a folder the user chose and made himself: given
// by --home or $ZORVEK_HOME and there before this start.
bool rootChosenByUser(const ProgramOptions& options) {
    const char* environment = std::getenv("ZORVEK_HOME");
    const std::string chosen = options.home ? *options.home : environment ? environment : "";
    std::error_code ec;
    return !chosen.empty() && std::filesystem::is_directory(chosen, ec);
}

}  // namespace

int main(int argc, char** argv) {
    // Everything the program makes is its user's alone.
    platform::DataRootPrivacy::makeNewFilesPrivate();
    auto options = ProgramOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(ProgramOptions::usage().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "zorvek: %s\n%s", options.error.c_str(), ProgramOptions::usage().c_str());
        return 2;
    }

    bool headless = options.headless || !platform::SdlHost::displayAvailable();
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    // A terminating signal ends the program as a closed window does.
    platform::EndSignals::install();
    // Headless runs step time themselves ("advance" in a script), so their
    // pictures do not depend on how fast the machine is.
    if (headless) {
        platform::SteadyClock wall;
        loop.setClock(std::make_shared<platform::ManualClock>(wall.secondsSince1970()));
    }
    const bool chosenRoot = rootChosenByUser(options);
    auto& directories = platform::Directories::standard();
    if (options.home) directories.setRoot(*options.home);
    // A root an earlier version left open may hold thousands of files: the
    // walk that closes them runs beside the start, not before the first
    // frame (what the program makes meanwhile is private already).
    platform::DispatchQueue::global(platform::DispatchQueue::Priority::Background)
        ->async([root = directories.root(), chosenRoot] { platform::DataRootPrivacy::tighten(root, chosenRoot); });
    // What a killed run's streams left in the data root goes before anything plays.
    platform::StreamBufferFiles::clearLeftoversOnce();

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
    if (options.audioFile) settings.set(platform::kCaptureFileSetting, *options.audioFile);
    platform::UserDefaults::standard().reload();
    platform::Localization::shared().setLanguage(platform::Device::language());
    // The program's picture on the desktop: its window's and its notifications' icon.
    const auto icon = platform::Localization::shared().assetsDirectory() / "images" / kIconFile;
    platform::DesktopNotifications::setIcon(icon);

    // The areas reach each other through their seams, wired before any screen exists.
    AreaWiring::install();
    auto services = AreaWiring::shellServices();
    // Logins, statistics and reports send the device identifier from the recorder state.
    services.setRecorderUuid = [](const std::string& uuid) { RecordSingleton::getInstance()->setUuid(uuid); };
    // The tab shell opens the song screen when a list asks and when the disc is tapped.
    SingleResultViewController::installInto(services);
    ZorvekAppDelegate delegate(services);
    delegate.didFinishLaunchingWithOptions();
    std::printf("zorvek: data root %s\n", directories.root().c_str());

    if (headless) platform::endProcess(runHeadless(delegate, options, directories));

    platform::SdlHost host(delegate.window());
    if (!host.open("Zorvek", icon)) {
        std::fprintf(stderr, "zorvek: no window could be opened; running headless\n");
        platform::endProcess(runHeadless(delegate, options, directories));
    }
    if (options.script) {
        // The steps run in the window on the real clock: waiting serves the
        // window, so it draws and costs what it costs a user.
        platform::TestDriver driver(delegate.window(), std::make_shared<platform::CairoSnapshotWriter>());
        DriverScript::Hooks hooks;
        hooks.pumpFor = [&host](const std::function<bool()>& pred, double seconds) { return host.runUntil(pred, seconds); };
        hooks.advance = [&host](double seconds) { host.runUntil([] { return false; }, seconds); };
        hooks.minimise = [&host] { host.minimise(); };
        hooks.restore = [&host] { host.raise(); };
        // An observer timing a stretch between marks sees what the window drew in it.
        hooks.markNote = [&host] {
            const auto stats = host.frameStats();
            host.resetFrameStats();
            char note[200];
            std::snprintf(note, sizeof note,
                          "since the last mark: %ld frames, %ld looks, %.0f pixels repainted and %.0f copied a frame, "
                          "picture %d x %d",
                          stats.frames, stats.looks, stats.frames ? stats.repaintedPixels / double(stats.frames) : 0.0,
                          stats.frames ? stats.copiedPixels / double(stats.frames) : 0.0, host.renderer().pixelWidth(),
                          host.renderer().pixelHeight());
            return std::string(note);
        };
        platform::endProcess(reportFrameCheck(host.frameCheck(), runScript(delegate, *options.script, driver, hooks)));
    }
    if (options.runSeconds) loop.addTimer(loop.now() + platform::seconds(*options.runSeconds), {}, [&host] { host.stop(); });
    host.run();
    platform::endProcess(reportFrameCheck(host.frameCheck(), 0));
}
