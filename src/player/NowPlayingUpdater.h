#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services/NowPlayingInfoCenter.h"

class Track;

// Fills the lock screen's now-playing information for a track: title and
// artist, the album title, and the album art fetched by the song's md5sum.
// The fetches block, so refresh() does its work on a global queue and sets
// the information on the main queue, as long as `alive` still has an owner.
class NowPlayingUpdater {
public:
    static void refresh(std::shared_ptr<Track> track, std::weak_ptr<void> alive);

    // The information for a track, fetching the artwork synchronously;
    // nullopt when no track is given. Not for the main thread.
    static std::optional<platform::NowPlayingInfo> assemble(const std::shared_ptr<Track>& track);

    // GET of an address, waiting for the answer; nullopt on any failure.
    static std::optional<std::string> fetchSynchronously(const std::string& url);
};
