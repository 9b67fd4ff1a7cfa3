// Start-up of the shell, headless: from the application delegate's launch to
// the first drawn frame of the tab shell, and one full redraw of the screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "common/AppSettings.h"
#include "config/VLConfig.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/SharingService.h"
#include "shell/AreaWiring.h"
#include "kit/VLController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/StandinServer.h"
#include "storage/VelmoDatabase.h"

namespace {

// Makes a new, empty directory under the system temp directory; mkdtemp fills in the trailing
// XXXXXX in place, so the pattern must be a writable string, and failure aborts the whole run.
std::filesystem::path freshRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// One process-wide set-up, as main() does before the launch (headless: manual clock).
void setUpProgram(const standin::StandinServer& server) {
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    loop.setClock(std::make_shared<platform::ManualClock>());
    platform::Device::registerDefaults();
    AppSettings::registerDefaults();
    AreaWiring::install();
    platform::Settings::shared().set("service.web_api", server.baseUrl());
}

// A first launch on an empty data root.
void prepareLaunch(const std::filesystem::path& root) {
    // Each launch reads the fresh root, and the config, database, sharing and audio state are
    // reset so nothing from the previous iteration carries over.
    platform::Directories::standard().setRoot(root);
    platform::UserDefaults::standard().reload();
    platform::Localization::shared().setLanguage(platform::Device::language());
    VLConfig::resetForTesting();
    VelmoDatabase::closeForRelaunch();
    platform::SharingService::shared().reset();
    platform::AudioSession::sharedInstance().reset();
}

// Undoes one launch: the navigation controller is dropped and the database closed before the root
// is removed; errors from remove_all are ignored through ec.
void finishLaunch(const std::filesystem::path& root) {
    VLController::sharedInstance().setRootNavigationController(nullptr);
    VelmoDatabase::closeForRelaunch();
    platform::RunLoop::main().reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void BM_StartToFirstFrame(benchmark::State& state) {
    standin::StandinServer server;
    setUpProgram(server);
    for (auto _ : state) {
        // Making the root and resetting state are not timed: only the delegate's launch, the first
        // render and one pixel read count.
        state.PauseTiming();
        auto root = freshRoot();
        prepareLaunch(root);
        state.ResumeTiming();

        auto delegate = std::make_unique<ZorvekAppDelegate>();
        delegate->didFinishLaunchingWithOptions();
        platform::ViewRenderer renderer({platform::Device::screenWidth(), platform::Device::screenHeight()});
        renderer.render(*delegate->window());
        // Reading one pixel keeps the render from being optimized away.
        benchmark::DoNotOptimize(renderer.pixel(320, 1100));

        state.PauseTiming();
        // The delegate is destroyed, untimed, before finishLaunch removes the root it used.
        delegate.reset();
        finishLaunch(root);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FullRedraw(benchmark::State& state) {
    standin::StandinServer server;
    setUpProgram(server);
    auto root = freshRoot();
    prepareLaunch(root);
    {
        ZorvekAppDelegate delegate;
        delegate.didFinishLaunchingWithOptions();
        platform::ViewRenderer renderer({platform::Device::screenWidth(), platform::Device::screenHeight()});
        // This render runs before the loop, so each timed iteration is only a redraw of the same
        // window.
        renderer.render(*delegate.window());  // the first frame decodes the images
        for (auto _ : state) {
            renderer.render(*delegate.window());
            benchmark::DoNotOptimize(renderer.pixel(320, 1100));
        }
    }
    finishLaunch(root);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
