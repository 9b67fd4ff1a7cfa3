// CPU cost of preparing a recognition session's audio for the wire, per
// second of 8 kHz audio, against a bare libspeex encode loop of the same audio.
//
// BM_BareLibspeex: narrowband, complexity 10, quality 10; per 160-sample
//   frame: reset bits, encode, write the packed bytes. Nothing else.
// BM_SessionEncoding: what the session does with the same audio through our
//   own code: the SpeexWrapper encoder fed the pre-roll header in one piece
//   and the live audio in capture chunks of 1000 bytes, the record framing,
//   batching into resume payloads of at least 3072 encoded bytes, and every
//   text field of every command (start, resume per batch, last resume, stop)
//   enciphered, with the call signature of each and the bundle signature.
//   The multipart request writing and the network are not included.
//
// Both report "audio_s": seconds of audio per second of CPU time (x real
// time); the ratio bare/session is the pipeline's overhead factor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PreRollYardstick.h"
#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "recognition/HttpZorvekIceKey.h"
#include "recognition/HttpZorvekUtils.h"
#include "support/SpeexRecords.h"

namespace {

constexpr int kSampleRate = 8000;
constexpr double kSessionSeconds = 12.0;    // a manual run: pre-roll plus live audio
constexpr double kPreRollSeconds = 3.125;   // the header sent in one request
constexpr size_t kChunkBytes = 1000;        // one capture buffer
constexpr size_t kBatchBytes = 3072;        // encoded bytes per resume

// Deterministic voice-like audio: harmonics with a moving pitch plus noise,
// so the encoder does the work it does on real sound.
const std::string& sessionAudio() {
    static const std::string pcm = [] {
        const size_t samples = size_t(kSessionSeconds * kSampleRate);
        std::string out(samples * 2, '\0');
        uint32_t seed = 2024;
        double phase = 0;
        for (size_t i = 0; i < samples; ++i) {
            const double t = double(i) / kSampleRate;
            const double pitch = 180 + 60 * std::sin(2 * M_PI * 0.7 * t);
            phase += 2 * M_PI * pitch / kSampleRate;
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 1500;
            const double swell = 0.5 + 0.5 * std::fabs(std::sin(2 * M_PI * 2.5 * t));
            const double v = swell * (5000 * std::sin(phase) + 2500 * std::sin(2 * phase) + 1200 * std::sin(3 * phase)) + noise;
            const auto s = uint16_t(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
            out[2 * i] = char(s & 0xff);
            out[2 * i + 1] = char(s >> 8);
        }
        return out;
    }();
    return pcm;
}

void reportRate(benchmark::State& state) {
    state.counters["audio_s"] =
        benchmark::Counter(kSessionSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareLibspeex(benchmark::State& state) {
    const std::string& pcm = sessionAudio();
    for (auto _ : state) benchmark::DoNotOptimize(benchroad::bareEncode(pcm));
    reportRate(state);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// One command's wire fields: every text enciphered, then the call signature.
Fields commandFields(const HttpZorvekIceKey& ice, const HttpZorvekUtils& utils, Fields texts, int requestId,
                     const std::string& appKey, bool stopping, const std::string& sid) {
    texts.emplace_back("request_id", std::to_string(requestId));
    texts.emplace_back("vkey", HttpZorvekIceKey::cipherKey());
    texts.emplace_back("call_id", "1700000000");
    texts.emplace_back("do_stop", stopping ? "1" : "0");
    if (!sid.empty()) texts.emplace_back("sid", sid);
    Fields wire;
    wire.reserve(texts.size() + 1);
    std::string encCallId;
    for (auto& [name, value] : texts) {
        std::string enc = ice.encryptString(value);
        if (name == "call_id") encCallId = enc;
        wire.emplace_back(name, std::move(enc));
    }
    const std::string encAppKey = appKey.empty() ? std::string() : ice.encryptString(appKey);
    wire.emplace_back("call_sig", utils.Gen_sig(encAppKey + encCallId));
    return wire;
}

void BM_SessionEncoding(benchmark::State& state) {
    const std::string& pcm = sessionAudio();
    const size_t headerBytes = size_t(kPreRollSeconds * kSampleRate) * 2;
    const std::string appKey = "zorvek-ios-app";
    const std::string sid = "0123456789abcdef";
    size_t requests = 0;
    for (auto _ : state) {
        SpeexWrapper speex;
        testsupport::setUpSessionEncoder(speex);
        HttpZorvekIceKey ice("ZORVEKPH20140101");
        HttpZorvekUtils utils("zorvek-signing-salt-placeholder");
        int requestId = 0;
        std::vector<std::pair<Fields, std::string>> sent;  // fields and audio part of each request

        sent.emplace_back(commandFields(ice, utils,
                                        {{"cmd", "start"}, {"compress_quality", "10"}, {"appkey", appKey},
                                         {"compress_type", "0"}, {"signature", utils.bundleIdentifierDigest()}},
                                        requestId++, appKey, false, ""),
                          std::string());
        // The pre-roll header: encoded whole, sent alone.
        std::string header;
        speex.encode(std::string_view(pcm).substr(0, headerBytes), header, false);
        sent.emplace_back(commandFields(ice, utils,
                                        {{"cmd", "resume"}, {"compress_type", "0"},
                                         {"sample_bytes", std::to_string(header.size())}},
                                        requestId++, "", false, sid),
                          std::move(header));
        // Live chunks, batched.
        std::string batch;
        for (size_t off = headerBytes; off < pcm.size(); off += kChunkBytes) {
            speex.encode(std::string_view(pcm).substr(off, kChunkBytes), batch, false);
            if (batch.size() >= kBatchBytes) {
                sent.emplace_back(commandFields(ice, utils,
                                                {{"cmd", "resume"}, {"compress_type", "0"},
                                                 {"sample_bytes", std::to_string(batch.size())}},
                                                requestId++, "", false, sid),
                                  std::move(batch));
                batch.clear();
            }
        }
        // The stop: the last batch without "sample_bytes", then the bare stop.
        if (!batch.empty())
            sent.emplace_back(commandFields(ice, utils, {{"cmd", "resume"}, {"compress_type", "0"}}, requestId++, "",
                                            true, sid),
                              std::move(batch));
        sent.emplace_back(commandFields(ice, utils, {{"cmd", "stop"}}, requestId++, "", true, sid), std::string());
        requests = sent.size();
        benchmark::DoNotOptimize(sent.data());
    }
    state.counters["requests"] = double(requests);
    reportRate(state);
}

// Only the field cipher and signatures of one batch's resume command, to show
// their share of the pipeline.
void BM_ResumeFieldsOnly(benchmark::State& state) {
    HttpZorvekIceKey ice("ZORVEKPH20140101");
    HttpZorvekUtils utils("zorvek-signing-salt-placeholder");
    for (auto _ : state) {
        auto fields = commandFields(ice, utils, {{"cmd", "resume"}, {"compress_type", "0"}, {"sample_bytes", "3100"}},
                                    3, "", false, "0123456789abcdef");
        benchmark::DoNotOptimize(fields.data());
    }
}

}  // namespace

BENCHMARK(BM_BareLibspeex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionEncoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResumeFieldsOnly)->Unit(benchmark::kMicrosecond);
