// The home screen's road from the listen tap to the recognition service,
// headless, against the stand-in on loopback, with a full pre-roll
// (50 chunks, 3.125 s) already captured when the tap comes.
//
// BM_BareLibspeexPreRoll: narrowband, complexity 10, quality 10, one
//   160-sample frame at a time over the same 3.125 s. The yardstick.
// BM_ListenTapToFirstRequest: the clock starts at the tap (the listen
//   button's action) and stops when the stand-in has received the run's
//   first request ("start"). Reports "x_bare" against the bare encode.
// BM_ListenTapToPreRollReceived: the same tap, until the stand-in has
//   received the first resume, which carries the whole pre-roll encoded and
//   enciphered (the next microphone chunk after the tap releases it, as the
//   capture would 62.5 ms later at most; it is pushed at once here).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PreRollYardstick.h"
#include "common/AppSettings.h"
#include "config/VLConfig.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/ManualCaptureSource.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/VLMainViewController.h"
#include "shell/AreaWiring.h"
#include "standin/RecognitionService.h"
#include "standin/StandinServer.h"

namespace {

using benchroad::bareEncode;
using benchroad::bareEncodeSeconds;
using benchroad::Clock;
using benchroad::preRoll;
constexpr std::size_t kChunkBytes = 1000;

void BM_BareLibspeexPreRoll(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bareEncode(preRoll()));
}
BENCHMARK(BM_BareLibspeexPreRoll)->Unit(benchmark::kMillisecond);

// The program's setting-up, once: a data root of its own, the stand-in, the
// stepped microphone, the home screen shown.
struct Road {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "zorvek-bench-home-road";
    std::unique_ptr<standin::StandinServer> server;
    std::shared_ptr<platform::ManualCaptureSource> mic = std::make_shared<platform::ManualCaptureSource>();
    std::shared_ptr<VLMainViewController> screen;

    Road() {
        std::filesystem::remove_all(root);
        platform::Directories::standard().setRoot(root);
        platform::RunLoop::main().adoptCurrentThread();
        AppSettings::registerDefaults();
        platform::Device::registerDefaults();
        AreaWiring::install();
        server = std::make_unique<standin::StandinServer>();
        standin::RecognitionService::Script script;
        script.answerAt = standin::RecognitionService::AnswerAt::Resume;  // each run ends at its first resume
        script.resumeNumber = 1;
        server->recognition().setScript(script);
        auto& settings = platform::Settings::shared();
        settings.set("service.recognition", server->baseUrl());
        settings.set("service.web_api", server->baseUrl());
        settings.set("device.network_type", 5);
        platform::AudioDevices::shared().setCaptureMaker([mic = mic] { return mic; });
        VLConfig::loadConfig();
        screen = std::make_shared<VLMainViewController>(HomeRoutes{
            [](const auto&, const auto&, bool) {}, [](const std::string&) {}, [] {}, [](bool, auto) {}, [] {}});
        screen->view();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        pump([this] { return screen->recordState() == HomeRecordState::kReady; });
    }
    ~Road() {
        if (auto manager = screen->recorderManager()) {
            manager->cancelManualRecognize();
            screen->waitForQueuedEngineWork();
            manager->stopRecord();
        }
        screen.reset();
        platform::AudioDevices::shared().reset();
        server.reset();
        std::filesystem::remove_all(root);
    }
    static void pump(const std::function<bool()>& until) {
        platform::RunLoop::main().runUntil(until, std::chrono::seconds(20));
    }
    void fillPreRoll() {
        const std::string& pcm = preRoll();
        for (std::size_t at = 0; at + kChunkBytes <= pcm.size(); at += kChunkBytes)
            mic->pushChunk(std::string_view(pcm).substr(at, kChunkBytes));
    }
    // Ends the run the benchmark started (its answer, or a cancel when the
    // session still waits for audio) and lets the screen return to ready.
    void settle() {
        auto manager = screen->recorderManager();
        platform::RunLoop::main().runUntil([&] { return screen->recordState() == HomeRecordState::kReady; },
                                           std::chrono::milliseconds(200));
        if (screen->recordState() != HomeRecordState::kReady) screen->cancelMyRecgonize();
        screen->waitForQueuedEngineWork();
        pump([&] { return screen->recordState() == HomeRecordState::kReady && !manager->manualClient(); });
    }
};

Road& road() {
    static Road instance;
    return instance;
}

void tapAndMeasure(benchmark::State& state, bool untilPreRoll) {
    Road& r = road();
    const double bare = bareEncodeSeconds();
    double total = 0;
    const char* path = standin::RecognitionService::kSearchPath;
    auto manager = r.screen->recorderManager();
    for (auto _ : state) {
        state.PauseTiming();
        r.fillPreRoll();
        const std::size_t before = r.server->requestCount(path);
        state.ResumeTiming();

        auto begin = Clock::now();
        r.screen->startOrstopRecord();
        if (untilPreRoll) {
            while (manager->recType() != VLRecorderManager::kModeManual) std::this_thread::yield();
            r.mic->pushChunk(std::string(kChunkBytes, '\0'));
        }
        if (!r.server->waitForRequests(path, before + (untilPreRoll ? 2 : 1))) {
            state.SkipWithError("the request never arrived");
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(elapsed);
        total += elapsed;

        state.PauseTiming();
        if (!untilPreRoll) {
            while (manager->recType() != VLRecorderManager::kModeManual) std::this_thread::yield();
            r.mic->pushChunk(std::string(kChunkBytes, '\0'));
        }
        r.settle();
        state.ResumeTiming();
    }
    if (state.iterations() > 0) {
        state.counters["bare_ms"] = bare * 1e3;
        state.counters["x_bare"] = total / double(state.iterations()) / bare;
    }
}

void BM_ListenTapToFirstRequest(benchmark::State& state) { tapAndMeasure(state, false); }
BENCHMARK(BM_ListenTapToFirstRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ListenTapToPreRollReceived(benchmark::State& state) { tapAndMeasure(state, true); }
BENCHMARK(BM_ListenTapToPreRollReceived)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
