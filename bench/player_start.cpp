// How long the music player takes from play to the stream's playing report,
// on the real pipeline with the null sink: a downloaded file, and a song
// streamed from the stand-in on loopback (address known, no fetch).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/audio/GstStreamingPlayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "player/VelmoPlayer.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"

namespace {

using SteadyTime = std::chrono::steady_clock;

class PlayingWatch : public VelmoPlayerDelegate {
public:
    void onVelmoPlayerPlaying() override { playing = true; }
    bool playing = false;
};

// A data root of its own, removed afterwards.
class BenchRoot {
public:
    BenchRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
        platform::Directories::standard().setRoot(path);
    }
    ~BenchRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

void measurePlayToPlaying(benchmark::State& state, const std::string& address) {
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    loop.setClock(std::make_shared<platform::SteadyClock>());
    // No lock-screen artwork fetch (it is made in the Chinese setting only) in the figure.
    platform::Settings::shared().set("device.language", "en");
    auto player = VelmoPlayer::create(
        std::make_shared<platform::GstStreamingPlayerFactory>(platform::GstRuntime::Output::Null));
    player->setUsageRecorder(nullptr);
    player->setRepeatMode(VelmoPlayer::RepeatRandom);
    auto watch = std::make_shared<PlayingWatch>();
    player->setDelegate(watch);
    for (auto _ : state) {
        // Without a feed id no two tracks are equal: every list is installed anew.
        player->setPlaylist({Track::create("Song", "Singer", "md5", address, std::nullopt, 0, "src_bench",
                                           std::nullopt, true)},
                            0);
        watch->playing = false;
        const auto start = SteadyTime::now();
        player->play();
        if (!loop.runUntil([&] { return watch->playing; }, std::chrono::seconds(30))) {
            state.SkipWithError("the song never played");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(SteadyTime::now() - start).count());
        player->stop();
    }
}

void BM_PlayToPlayingLocalFile(benchmark::State& state) {
    BenchRoot root;
    auto file = root.path / "song.wav";
    std::ofstream(file, std::ios::binary) << standin::MusicService::makeWav(0.5);
    measurePlayToPlaying(state, "file://" + file.string());
}
BENCHMARK(BM_PlayToPlayingLocalFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlayToPlayingHttpOnLoopback(benchmark::State& state) {
    BenchRoot root;
    standin::StandinServer server;
    server.music().addSong("web", standin::MusicService::makeWav(0.5));
    measurePlayToPlaying(state, server.music().audioUrl("web.wav"));
}
BENCHMARK(BM_PlayToPlayingHttpOnLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
