#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class StandinServer;

// The song paths of the web API: the stream address of a song by its md5sum,
// its LRC lyrics, and the audio files those addresses point at (served with
// byte ranges, as a music server does).
class MusicService {
public:
    static constexpr const char* kStreamLinkPath = "/zorvekData/getmp3Link.php";
    static constexpr const char* kLyricsPath = "/zorvekData/getlyrics.php";
    static constexpr const char* kAudioPrefix = "/audio/";

    explicit MusicService(StandinServer& server);

    // A song the service knows. Its stream address is the served audio file
    // unless an address is given (which may be anything, to test clients).
    void addSong(const std::string& md5sum, std::string audio, const std::string& fileName = "");
    void setStreamAddress(const std::string& md5sum, std::string address);
    void setLyrics(const std::string& md5sum, std::string lrc);
    // Where a served file can be fetched.
    std::string audioUrl(const std::string& fileName) const;

    // A mono 16-bit PCM WAV file holding a quiet tone of the given length.
    static std::string makeWav(double seconds, int sampleRate = 8000);

private:
    Answer streamLink(const LoggedRequest& request) const;
    Answer lyrics(const LoggedRequest& request) const;
    Answer audio(const LoggedRequest& request) const;

    StandinServer& server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> addresses_;  // md5sum -> stream address
    std::map<std::string, std::string> lyrics_;     // md5sum -> LRC text
    std::map<std::string, std::string> files_;      // file name -> bytes
};

}  // namespace standin
