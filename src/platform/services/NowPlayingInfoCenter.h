#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the lock screen shows about the song that plays.
struct NowPlayingInfo {
    std::string title;
    std::string artist;
    std::string albumTitle;
    // The artwork: encoded image bytes, or the name of a bundled image.
    std::string artworkData;
    std::string artworkName;
};

// Whether the player plays, as the desktop's media controls show it.
enum class PlaybackState { Stopped, Playing, Paused };

// The now-playing centre: it keeps what it was given, in order, so the code
// that sets it can run and be checked, and the desktop's media player
// interface (MPRIS on the session bus) shows it: the song, and the player's
// state and position.
class NowPlayingInfoCenter {
public:
    static NowPlayingInfoCenter& defaultCenter();

    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);
    std::optional<NowPlayingInfo> nowPlayingInfo() const;
    std::vector<NowPlayingInfo> history() const;  // every info set, oldest first

    // Set by the music player as it plays.
    void setPlaybackState(PlaybackState state);
    PlaybackState playbackState() const;
    void setPlaybackTime(double elapsedSeconds, double durationSeconds);
    double elapsedSeconds() const;
    double durationSeconds() const;

    void clear();  // no info, stopped at 0 of 0

private:
    NowPlayingInfoCenter() = default;
    mutable std::mutex mutex_;
    std::optional<NowPlayingInfo> current_;
    std::vector<NowPlayingInfo> history_;
    PlaybackState state_ = PlaybackState::Stopped;
    double elapsed_ = 0;
    double duration_ = 0;
};

}  // namespace platform
