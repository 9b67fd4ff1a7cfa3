// From the stand-in's answer to the song screen drawn, headless: the answer
// text is read, the track made, the screen presented over a root screen,
// laid out and drawn into a frame. The stand-in serves the screen's own
// requests (cover, counts, hot songs, store search) on loopback; they are
// started inside the measured span but not waited for: the screen shows
// before they answer. Target: under 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "player/VelmoPlayer.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"
#include "services/AppServices.h"
#include "shell/AreaWiring.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"
#include "standin/StoreService.h"

namespace {

// Makes a new, empty directory under the system temp folder, as mkdtemp fills in the XXXXXX in
// place; if it cannot, the run aborts, so no later step is handed a root that does not exist.
std::filesystem::path freshRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// The recognition answer of one song, as the stand-in sends it.
std::string answerText() {
    // One song in a one-element array; the loop parses it again each iteration, so reading the
    // answer falls inside the measured span.
    return nlohmann::json::array({{{"name", "Xylophone Song"},
                                   {"artist_name", "The Band"},
                                   {"album", "Album"},
                                   {"md5sum", "md5x"},
                                   {"image", "md5x"},
                                   {"play_offset", 61000},
                                   {"rating", 0.92}}})
        .dump();
}

void BM_AnswerToSongScreenDrawn(benchmark::State& state) {
    const bool chinese = state.range(0) == 1;
    standin::StandinServer server;
    server.catalogue().add({"md5x", "Xylophone Song", "The Band", "Album", 12, 34, 56, 4242});
    auto root = freshRoot();
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    // The manual clock only moves when the loop advances it, so a presentation's timed animation
    // ends at once, not after real time has passed.
    auto clock = std::make_shared<platform::ManualClock>();
    loop.setClock(clock);
    platform::Directories::standard().setRoot(root);
    platform::Device::registerDefaults();
    AppSettings::registerDefaults();
    auto& settings = platform::Settings::shared();
    settings.set("service.web_api", server.baseUrl());
    settings.set("service.store_search", server.store().searchAddress());
    platform::UserDefaults::standard().reload();
    // The language is set both in the stored AppleLanguages list and in the localization, so each
    // reader sees the same choice.
    platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({chinese ? "zh-Hans" : "en"}));
    platform::Localization::shared().setLanguage(chinese ? "zh-Hans" : "en");
    auto player = VelmoPlayer::create(std::make_shared<platform::FakeStreamingPlayerFactory>());
    AreaWiring::install();
    AppServices::shared().player = [player] { return player; };
    AppServices::shared().addUserStatistic = [](const std::string&, const std::string&) {};
    ResultScreenServices::shared().networkType = [] { return 2; };

    auto window = std::make_shared<platform::Window>();
    auto presenter = std::make_shared<platform::ViewController>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    // The frame is the device screen's size at scale 2.
    platform::ViewRenderer renderer({platform::Device::screenWidth(), platform::Device::screenHeight()}, 2);
    const std::string answer = answerText();

    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto songs = nlohmann::json::parse(answer);
        const auto& found = songs.at(0);
        // The answer's image field is passed where the track takes its md5. Missing keys fall back
        // to an empty string or 0.
        auto track = Track::create(found.value("name", ""), found.value("artist_name", ""), found.value("image", ""),
                                   std::nullopt, std::nullopt, found.value("play_offset", 0.0f), "src_recognize",
                                   std::string(), true);
        SingleResultViewController::presentSingleWithTrack(presenter, track, true);
        // The presentation's end state, without waiting for it in real time.
        clock->advance(platform::seconds(platform::ViewController::kPresentDuration));
        // The predicate never holds, so this returns at its zero timeout, once the loop has run
        // whatever the advance made due.
        loop.runUntil([] { return false; }, platform::seconds(0));
        window->layoutTree();
        renderer.render(*window);
        // Only this span is reported, as manual time. Drawing a pixel afterwards keeps the render
        // from being optimised away.
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        benchmark::DoNotOptimize(renderer.pixel(160, 200));

        // Dismissing and letting the loop run for 0.05 s resets the presenter for the next
        // iteration. Under manual time this work never enters the figure.
        state.PauseTiming();
        presenter->dismissViewController(false);
        loop.runUntil([] { return false; }, platform::seconds(0.05));
        state.ResumeTiming();
    }
    state.SetLabel(chinese ? "Chinese layout" : "international layout");
    AreaWiring::install();
    // The window and presenter are released before the loop is reset, and the data root is removed
    // last.
    window.reset();
    presenter.reset();
    loop.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace

// Chinese runs first, then international, 30 iterations each, timed only by SetIterationTime.
BENCHMARK(BM_AnswerToSongScreenDrawn)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
