#include "standin/MusicService.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "standin/StandinServer.h"

namespace standin {

namespace {

void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

MusicService::MusicService(StandinServer& server) : server_(server) {
    server_.route("GET", kStreamLinkPath, [this](const LoggedRequest& r) { return streamLink(r); });
    server_.route("GET", kLyricsPath, [this](const LoggedRequest& r) { return lyrics(r); });
    // audio() takes the file name from whatever follows the prefix in the request path.
    server_.route("GET", std::string(kAudioPrefix) + "*", [this](const LoggedRequest& r) { return audio(r); });
}

std::string MusicService::audioUrl(const std::string& fileName) const {
    return server_.url(std::string(kAudioPrefix) + fileName);
}

void MusicService::addSong(const std::string& md5sum, std::string audio, const std::string& fileName) {
    // Without a file name the audio is served as <md5sum>.wav, which also makes it go out as
    // audio/wav.
    std::string name = fileName.empty() ? md5sum + ".wav" : fileName;
    std::lock_guard guard(mutex_);
    files_[name] = std::move(audio);
    // A later addSong or setStreamAddress for the same md5sum replaces the address, while earlier
    // files stay served.
    addresses_[md5sum] = audioUrl(name);
}

void MusicService::setStreamAddress(const std::string& md5sum, std::string address) {
    std::lock_guard guard(mutex_);
    addresses_[md5sum] = std::move(address);
}

void MusicService::setLyrics(const std::string& md5sum, std::string lrc) {
    std::lock_guard guard(mutex_);
    lyrics_[md5sum] = std::move(lrc);
}

Answer MusicService::streamLink(const LoggedRequest& request) const {
    auto md5 = request.queryValue("md5");
    // Both an md5 and a version of exactly "1.0" are required; a missing song or bad parameters
    // answer with code 0 in the JSON.
    if (!md5 || md5->empty() || request.queryValue("version") != "1.0")
        return Answer::json({{"code", 0}, {"msg", "bad parameters"}});
    std::lock_guard guard(mutex_);
    auto found = addresses_.find(*md5);
    if (found == addresses_.end()) return Answer::json({{"code", 0}, {"msg", "no such song"}});
    return Answer::json({{"code", 1}, {"data", {{"mp3link", found->second}}}});
}

Answer MusicService::lyrics(const LoggedRequest& request) const {
    auto md5 = request.queryValue("md5");
    std::lock_guard guard(mutex_);
    auto found = md5 ? lyrics_.find(*md5) : lyrics_.end();
    // A song without lyrics gets an empty answer, not an error.
    return Answer::text(found == lyrics_.end() ? std::string() : found->second);
}

Answer MusicService::audio(const LoggedRequest& request) const {
    std::string name = request.path.substr(std::string(kAudioPrefix).size());
    std::lock_guard guard(mutex_);
    auto found = files_.find(name);
    if (found == files_.end()) return Answer::text("not found", "text/plain", 404);
    // Names ending in .mp3 go out as audio/mpeg; every other name goes out as audio/wav.
    Answer answer = Answer::text(found->second, name.ends_with(".mp3") ? "audio/mpeg" : "audio/wav");
    answer.headers.emplace_back("Accept-Ranges", "bytes");
    return answer;
}

std::string MusicService::makeWav(double seconds, int sampleRate) {
    // A negative length gives no samples. For example, 0.5 s at 8000 Hz is 4000 samples, 8000 data
    // bytes, a RIFF size of 8036 and a 8044-byte file.
    const uint32_t samples = uint32_t(std::lround(std::max(0.0, seconds) * sampleRate));
    const uint32_t dataBytes = samples * 2;
    std::string wav = "RIFF";
    putLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);              // format chunk size
    putLittleEndian(wav, 1, 2);               // PCM
    putLittleEndian(wav, 1, 2);               // mono
    putLittleEndian(wav, uint32_t(sampleRate), 4);
    putLittleEndian(wav, uint32_t(sampleRate) * 2, 4);  // bytes per second
    putLittleEndian(wav, 2, 2);               // block align
    putLittleEndian(wav, 16, 2);              // bits per sample
    wav += "data";
    putLittleEndian(wav, dataBytes, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        // A 440 Hz sine at a fifth of full scale; the int16 goes through uint16 so its
        // two's-complement bits are written low byte first.
        double value = 0.2 * std::sin(2 * M_PI * 440.0 * i / sampleRate);
        putLittleEndian(wav, uint32_t(uint16_t(int16_t(value * 32767))), 2);
    }
    return wav;
}

}  // namespace standin
