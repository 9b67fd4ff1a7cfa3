#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/HttpZorvekClient.h"
#include "recognition/HttpZorvekSettings.h"
#include "standin/RecognitionService.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"

namespace sessiontest {

constexpr int kSampleRate = 8000;
constexpr std::size_t kChunkBytes = 1000;
// A full pre-roll: 3.125 seconds of PCM.
constexpr std::size_t kPreRollBytes = 50000;
// Loud and quiet stretches alternate every kSegmentSamples samples, so the
// decoded audio shows whether anything was lost, repeated or reordered.
constexpr std::size_t kSegmentSamples = 4000;

// PCM bytes [offset, offset + bytes) of an endless test signal: a 440 Hz tone
// in odd segments, silence in even ones.
inline std::string signalPcm(std::size_t offsetBytes, std::size_t bytes) {
    std::string pcm(bytes, '\0');
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        std::size_t sample = (offsetBytes + i) / 2;
        bool loud = (sample / kSegmentSamples) % 2 == 1;
        double value = loud ? 8000.0 * std::sin(2 * M_PI * 440.0 * static_cast<double>(sample) / kSampleRate) : 0.0;
        auto s = static_cast<int16_t>(std::lround(value));
        pcm[i] = static_cast<char>(s & 0xff);
        pcm[i + 1] = static_cast<char>((s >> 8) & 0xff);
    }
    return pcm;
}

// Root-mean-square of samples [first, last) of little-endian 16-bit PCM.
inline double rms(const std::string& pcm, std::size_t first, std::size_t last) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t s = first; s < last && 2 * s + 1 < pcm.size(); ++s, ++n) {
        auto value = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * s]) | (static_cast<uint8_t>(pcm[2 * s + 1]) << 8));
        sum += double(value) * value;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
}

inline nlohmann::json song(const std::string& name) {
    return {{"name", name},      {"artist_name", "Artist " + name}, {"album", "Album"},  {"md5sum", "md5-" + name},
            {"image", "img-" + name}, {"play_offset", 61234.5},      {"rating", 87}};
}

// A session test: a stand-in for the service, an optional second one for the
// alternate address, and clients pointed at them.
class SessionTest : public testsupport::AppTest {
protected:
    std::unique_ptr<standin::StandinServer> server = std::make_unique<standin::StandinServer>();
    std::unique_ptr<standin::StandinServer> alternate;

    standin::RecognitionService& service() { return server->recognition(); }

    // An address nothing listens on: connections are refused at once.
    static std::string deadAddress() { return "http://127.0.0.1:1/"; }

    HttpZorvekSettings settings(std::string alternateBase = {}) {
        HttpZorvekSettings s;
        if (alternateBase.empty()) alternateBase = alternate ? alternate->baseUrl() : deadAddress();
        s.defaultDomain = [] { return std::string(); };
        s.alternateAddress = [alternateBase] { return alternateBase; };
        s.resultWaitSeconds = [] { return 12.0; };
        return s;
    }

    std::unique_ptr<HttpZorvekClient> makeClient(std::string appKey = {}) {
        if (appKey.empty()) appKey = AppSettings::value("keys.recognition_app_key");
        return std::make_unique<HttpZorvekClient>(appKey, 10, server->baseUrl(), settings());
    }

    // A manual session run to its end: started, fed a pre-roll header (one
    // second by default) and `live` bytes, and stopped; its answer waits.
    std::unique_ptr<HttpZorvekClient> stoppedSession(std::size_t header = 16000, std::size_t live = 0) {
        auto client = makeClient();
        client->startRecognize(true);
        feed(*client, header, live);
        client->stopRecognize();
        return client;
    }

    // Feeds a pre-roll header and then `live` bytes in capture-sized chunks.
    static void feed(HttpZorvekClient& client, std::size_t header, std::size_t live) {
        if (header) {
            std::string pcm = signalPcm(0, header);
            client.doRecognize(pcm.data(), pcm.size(), true);
        }
        for (std::size_t sent = 0; sent < live; sent += kChunkBytes) {
            std::string pcm = signalPcm(header + sent, std::min(kChunkBytes, live - sent));
            client.doRecognize(pcm.data(), pcm.size(), false);
        }
    }

    static nlohmann::json parse(const std::optional<std::string>& answer) {
        if (!answer) return nlohmann::json();
        return nlohmann::json::parse(*answer, nullptr, false);
    }
};

}  // namespace sessiontest
