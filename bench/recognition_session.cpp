// Tap to first request: from a manual start with a full 3.125-second pre-roll
// to the first "resume" request received by the stand-in service on loopback,
// against the time bare libspeex needs to encode the same 3.125 seconds.
//
// BM_BareLibspeexPreRoll: narrowband, complexity 10, quality 10, one
//   160-sample frame at a time: reset bits, encode, write. Nothing else.
// BM_TapToFirstResume: make the session client, start it, hand it the
//   pre-roll as the header; the clock stops when the stand-in has received
//   the first resume (the start request and its answer, encoding, enciphering,
//   signing, the multipart request and loopback HTTP all inside). Reports
//   "x_bare": this time over the bare encode time measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/AppSettings.h"
#include "PreRollYardstick.h"
#include "platform/foundation/Device.h"
#include "recognition/HttpZorvekClient.h"
#include "recognition/HttpZorvekWorker.h"
#include "standin/RecognitionService.h"
#include "standin/StandinServer.h"

namespace {

using benchroad::bareEncode;
using benchroad::bareEncodeSeconds;
using benchroad::Clock;
using benchroad::kPreRollSeconds;
using benchroad::preRoll;

void BM_BareLibspeexPreRoll(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bareEncode(preRoll()));
    state.counters["audio_s"] = benchmark::Counter(kPreRollSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareLibspeexPreRoll)->Unit(benchmark::kMillisecond);

HttpZorvekSettings loopbackSettings(const std::string& alternate) {
    HttpZorvekSettings settings;
    settings.defaultDomain = [alternate] { return alternate; };
    settings.alternateAddress = [alternate] { return alternate; };
    settings.resultWaitSeconds = [] { return 12.0; };
    return settings;
}

void BM_TapToFirstResume(benchmark::State& state) {
    AppSettings::registerDefaults();
    platform::Device::registerDefaults();
    standin::StandinServer server;
    // The first resume answers, so each session ends there and its
    // long-poll lets go of the stand-in's thread.
    standin::RecognitionService::Script script;
    script.answerAt = standin::RecognitionService::AnswerAt::Resume;
    script.resumeNumber = 1;
    server.recognition().setScript(script);
    const std::string appKey = AppSettings::value("keys.recognition_app_key");
    const std::string& pcm = preRoll();
    const double bare = bareEncodeSeconds();
    double total = 0;

    for (auto _ : state) {
        const std::size_t before = server.requestCount(standin::RecognitionService::kSearchPath);
        auto begin = Clock::now();
        auto client = std::make_unique<HttpZorvekClient>(appKey, 10, server.baseUrl(), loopbackSettings(server.baseUrl()));
        client->startRecognize(true);
        client->doRecognize(pcm.data(), pcm.size(), true);
        if (!server.waitForRequests(standin::RecognitionService::kSearchPath, before + 2)) {
            state.SkipWithError("the first resume never arrived");
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(elapsed);
        total += elapsed;

        state.PauseTiming();
        auto worker = client->worker();
        client->stopRecognize();
        client.reset();
        while (worker && worker->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
    if (state.iterations() > 0) {
        state.counters["bare_ms"] = bare * 1e3;
        state.counters["x_bare"] = total / double(state.iterations()) / bare;
    }
}
BENCHMARK(BM_TapToFirstResume)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
