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

// Stand-in for the lock screen's now-playing centre: it keeps what it was
// given, in order, so the code that sets it can run and be checked.
class NowPlayingInfoCenter {
public:
    static NowPlayingInfoCenter& defaultCenter();

    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);
    std::optional<NowPlayingInfo> nowPlayingInfo() const;
    std::vector<NowPlayingInfo> history() const;  // every info set, oldest first
    void clear();

private:
    NowPlayingInfoCenter() = default;
    mutable std::mutex mutex_;
    std::optional<NowPlayingInfo> current_;
    std::vector<NowPlayingInfo> history_;
};

}  // namespace platform
