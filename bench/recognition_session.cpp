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
#include <speex/speex.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/AppSettings.h"
#include "platform/foundation/Device.h"
#include "recognition/HttpZorvekClient.h"
#include "recognition/HttpZorvekWorker.h"
#include "standin/RecognitionService.h"
#include "standin/StandinServer.h"

namespace {

constexpr int kSampleRate = 8000;
constexpr double kPreRollSeconds = 3.125;
using Clock = std::chrono::steady_clock;

// Voice-like audio: a few harmonics with a gliding pitch, a swell and noise,
// so the encoder works as hard as on real sound.
const std::string& preRoll() {
    static const std::string pcm = [] {
        const auto samples = static_cast<std::size_t>(kPreRollSeconds * kSampleRate);
        std::string out(samples * 2, '\0');
        uint32_t seed = 7;
        double phase = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = double(i) / kSampleRate;
            phase += 2 * M_PI * (150 + 50 * std::sin(2 * M_PI * 0.9 * t)) / kSampleRate;
            seed = seed * 1103515245u + 12345u;
            const double noise = (double(seed >> 9) / double(1u << 23) - 0.5) * 1200;
            const double v = (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) *
                                 (6000 * std::sin(phase) + 2000 * std::sin(2 * phase) + 900 * std::sin(3 * phase)) +
                             noise;
            const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))));
            out[2 * i] = static_cast<char>(s & 0xff);
            out[2 * i + 1] = static_cast<char>(s >> 8);
        }
        return out;
    }();
    return pcm;
}

// One bare libspeex pass over the pre-roll; returns the encoded byte count.
std::size_t bareEncode(const std::string& pcm) {
    void* state = speex_encoder_init(&speex_nb_mode);
    int complexity = 10, quality = 10, frameSize = 0;
    speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<char> out(pcm.size());
    std::size_t written = 0;
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    const std::size_t frames = pcm.size() / 2 / static_cast<std::size_t>(frameSize);
    for (std::size_t f = 0; f < frames; ++f) {
        speex_bits_reset(&bits);
        speex_encode_int(state, const_cast<int16_t*>(samples + f * frameSize), &bits);
        written += static_cast<std::size_t>(speex_bits_write(&bits, out.data() + written, frameSize * 2));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(state);
    return written;
}

double bareEncodeSeconds() {
    static const double seconds = [] {
        std::vector<double> runs;
        for (int i = 0; i < 15; ++i) {
            auto begin = Clock::now();
            benchmark::DoNotOptimize(bareEncode(preRoll()));
            runs.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return seconds;
}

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
