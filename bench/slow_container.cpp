// A song whose demuxer builds its tracks for minutes (a Matroska file of
// 100 000 tracks), streamed from the stand-in and as a downloaded file: how
// long the refusal takes to be said, and the longest step the calling (main)
// thread takes meanwhile: making the stream, play, every look at its status
// while it opens, a tap's pause and play, a seek, stop and letting it go.
// The demuxer's own work goes on on GStreamer's threads and is not waited for:
// the program ends without it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "../tests/platform/audio/MatroskaTracks.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/ProcessExit.h"
#include "platform/foundation/RunLoop.h"
#include "standin/StandinServer.h"

namespace {

using SteadyTime = std::chrono::steady_clock;

double millisecondsSince(SteadyTime::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyTime::now() - start).count();
}

// The longest of the steps timed.
struct LongestStep {
    template <typename Step>
    void operator()(Step step) {
        const auto start = SteadyTime::now();
        step();
        longest = std::max(longest, millisecondsSince(start));
    }
    double longest = 0;
};

void refuseManyTracks(benchmark::State& state, bool downloaded) {
    platform::RunLoop::main().adoptCurrentThread();
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    platform::Directories::standard().setRoot(pattern);
    const std::string song = audiotest::matroskaWithTracks(int(state.range(0)));
    standin::StandinServer server;
    server.route("GET", "/audio/many.mkv",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(song, "video/x-matroska"); });
    const std::string file = pattern + "/many.mkv";
    std::ofstream(file, std::ios::binary) << song;
    const std::string address = downloaded ? file : server.url("audio/many.mkv");
    for (auto _ : state) {
        LongestStep step;
        std::unique_ptr<platform::GstStreamingPlayer> stream;
        step([&] { stream = std::make_unique<platform::GstStreamingPlayer>(address, platform::GstRuntime::Output::Null); });
        const auto started = SteadyTime::now();
        step([&] { stream->play(); });
        bool refused = false;
        while (!refused && millisecondsSince(started) < 600000) {
            step([&] { refused = stream->status() == platform::StreamStatus::Error; });
            if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double refusal = millisecondsSince(started);
        step([&] { stream->pause(); });
        step([&] { stream->play(); });
        step([&] { stream->setCurrentTime(1.0); });
        step([&] { stream->stop(); });
        step([&] { stream.reset(); });
        state.counters["refused"] = refused ? 1 : 0;
        state.counters["refusal_ms"] = refusal;
        state.counters["longest_main_step_ms"] = step.longest;
    }
}

void BM_ManyTracksStreamed(benchmark::State& state) { refuseManyTracks(state, false); }
void BM_ManyTracksDownloaded(benchmark::State& state) { refuseManyTracks(state, true); }
BENCHMARK(BM_ManyTracksStreamed)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyTracksDownloaded)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The demuxers still building are not waited for: the process ends as the program does.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::endProcess(0);
}
