// Lyrics built to cost far more than their bytes, served by the stand-in on
// loopback to the song screen of a live result (Chinese layout: the lyric
// lies over the cover and follows the play position), headless: what the
// scene's peak memory rose by and how long the main thread stood still at
// worst.
//
// BM_HostileLyric/shape: 0 2,000 "[0]" tags before 250,000 bytes of text;
// 1 40,000 tags before 250,000 bytes; 2 2,700,000 tags before one letter;
// 3 100,000 lines 10 ms apart; 4 one line of 1 MB without a space; 5 a
// song's ordinary lyric (600 lines, refrains under four tags) for scale.
// Each iteration runs in a child of its own (ChildPeak.h): it opens the
// screen, pumps the run loop until the lyric has arrived, then follows it
// for 60 s of the manual clock, drawing a frame every half second.
//
// peak_growth_mb: how far the child's peak resident memory rose, the
// stand-in's copy of the answer included. main_longest_ms: the longest
// single main-thread step (CPU time): a run-loop task or timer, the opening,
// or a frame. lines: the lines the screen's lyric holds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/mman.h>

#include <nlohmann/json.hpp>

#include "HallBenchScene.h"
#include "ChildPeak.h"
#include "common/AppSettings.h"
#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "player/LyricItem.h"
#include "player/VelmoPlayer.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"
#include "services/AppServices.h"
#include "shell/AreaWiring.h"
#include "standin/MusicService.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"

namespace {

using benchsupport::threadCpuMilliseconds;

std::string repeated(const std::string& part, size_t times) {
    std::string text;
    text.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) text += part;
    return text;
}

std::string tagOf(int hundredths) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return tag;
}

std::string lyricOf(int shape) {
    switch (shape) {
        case 0: return repeated("[0]", 2'000) + std::string(250'000, 'w');
        case 1: return repeated("[0]", 40'000) + std::string(250'000, 'w');
        case 2: return repeated("[0]", 2'700'000) + "a";
        case 3: {
            std::string text;
            for (int i = 0; i < 100'000; ++i) text += tagOf(i) + "line " + std::to_string(i) + "\n";
            return text;
        }
        case 4: return "[00:01.00]one\n[00:02.00]" + std::string(1'000'000, 'm') + "\n" + repeated("[00:09.00]after\n", 6);
        default: {
            std::string text = "[ti:Song]\n[ar:Singer]\n";
            for (int i = 0; i < 600; ++i) {
                for (int again = 0; again < (i % 10 == 0 ? 4 : 1); ++again) text += tagOf(i * 70 + again * 21000);
                text += (i % 2 ? "我们一起唱这首歌，一起唱到天亮 " : "singing along to the music all night long, line ") +
                        std::to_string(i) + "\n";
            }
            return text;
        }
    }
}

template <class Work>
void timed(double& longest, Work&& work) {
    const double started = threadCpuMilliseconds();
    work();
    longest = std::max(longest, threadCpuMilliseconds() - started);
}

// One scene in the child: the longest main-thread step in microseconds and
// the lines held; -1 when the lyric never arrived.
long runScene(int shape, long* lines) {
    auto root = benchsupport::freshBenchRoot();
    standin::StandinServer server;
    server.catalogue().add({"md5x", "Xylophone Song", "The Band", "Album", 12, 34, 56, 4242});
    server.music().setLyrics("md5x", lyricOf(shape));
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    auto clock = std::make_shared<platform::ManualClock>();
    loop.setClock(clock);
    platform::Directories::standard().setRoot(root);
    platform::Device::registerDefaults();
    AppSettings::registerDefaults();
    platform::Settings::shared().set("service.web_api", server.baseUrl());
    platform::UserDefaults::standard().reload();
    platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"zh-Hans"}));
    platform::Localization::shared().setLanguage("zh-Hans");
    auto player = VelmoPlayer::create(std::make_shared<platform::FakeStreamingPlayerFactory>());
    AreaWiring::install();
    AppServices::shared().player = [player] { return player; };
    AppServices::shared().addUserStatistic = [](const std::string&, const std::string&) {};
    ResultScreenServices::shared().networkType = [] { return 2; };
    auto window = std::make_shared<platform::Window>();
    auto presenter = std::make_shared<platform::ViewController>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    platform::ViewRenderer renderer({platform::Device::screenWidth(), platform::Device::screenHeight()}, 2);
    // The program's first drawing of text sets up fonts once; that is not the lyric's cost.
    auto warmUp = std::make_shared<platform::Label>(platform::Rect(0, 0, 200, 40), "warm up 歌词");
    window->addSubview(warmUp);
    window->layoutTree();
    renderer.render(*window);
    warmUp->removeFromSuperview();

    double longest = 0;
    auto track = Track::create(std::string("Xylophone Song"), std::string("The Band"), std::string("md5x"),
                               std::nullopt, std::nullopt, 0, "src_recognize", std::string(), true);
    loop.resetLongestStep();
    timed(longest, [&] { SingleResultViewController::presentSingleWithTrack(presenter, track, true); });
    auto screen = [&]() -> std::shared_ptr<SingleResultViewController> {
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(presenter->presentedViewController());
        return nav ? std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front()) : nullptr;
    };
    if (!loop.runUntil([&] { return screen() && screen()->lyricItem() && screen()->lrcView(); },
                       platform::seconds(300)))
        return -1;
    *lines = screen()->lyricItem()->lrcArray ? long(screen()->lyricItem()->lrcArray->size()) : 0;
    for (int step = 0; step < 120; ++step) {
        clock->advance(platform::seconds(0.5));
        loop.runUntil([] { return false; }, platform::seconds(0));
        timed(longest, [&] {
            window->layoutTree();
            renderer.render(*window);
        });
    }
    longest = std::max(longest, platform::toSeconds(loop.longestStep()) * 1e3);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return long(longest * 1000);
}

void BM_HostileLyric(benchmark::State& state) {
    const int shape = int(state.range(0));
    long note = 0;
    for (auto _ : state) {
        // The child reports its longest step; the lines go through a shared
        // page, since the child's memory is its own.
        auto* lines = static_cast<long*>(::mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE,
                                                MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        *lines = 0;
        auto peak = benchsupport::peakGrowth([shape, lines] { return runScene(shape, lines); });
        if (!peak) {
            state.SkipWithError("the lyric did not arrive (or the child died)");
            ::munmap(lines, sizeof(long));
            return;
        }
        state.counters["peak_growth_mb"] = peak->megabytes;
        state.counters["lines"] = double(*lines);
        note = peak->note;
        ::munmap(lines, sizeof(long));
    }
    state.counters["main_longest_ms"] = double(note) / 1000;
    static const char* const labels[] = {"2,000 tags before 250,000 bytes", "40,000 tags before 250,000 bytes",
                                         "2,700,000 tags before one letter", "100,000 lines 10 ms apart",
                                         "one 1 MB line without a space", "a song's lyric (600 lines)"};
    state.SetLabel(labels[shape]);
}

}  // namespace

BENCHMARK(BM_HostileLyric)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
