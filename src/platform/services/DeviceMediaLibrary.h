#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

// The device's music library: the songs are the audio files of one folder
// (setting "media_library.folder"; else the desktop's music folder from the
// user's XDG user dirs; else "<data root>/Music"), read afresh at every
// query. Title, artist, album and length come from each file's tags; what a
// file does not carry (or a file that cannot be read) falls back to its
// name: "Artist - Title.ext" gives both names, any other name the title, and
// a sub-folder's name is the album. It counts the queries it was asked.
class DeviceMediaLibrary {
public:
    static constexpr const char* kFolderSetting = "media_library.folder";

    struct Item {
        std::uint64_t persistentID = 0;  // stable for the same file path
        std::optional<std::string> title;
        std::optional<std::string> artist;
        std::optional<std::string> albumTitle;
        std::optional<std::string> assetURL;  // file:// address of the song
        std::optional<double> playbackDuration;  // seconds, when the file tells
    };
    using Collection = std::vector<Item>;

    static DeviceMediaLibrary& shared();

    std::filesystem::path folder() const;
    // The songs query: one collection per song, as the platform's query gives
    // them, sorted by file path so the order is stable. It reads every file's
    // tags, which takes a while for a large folder: call it on a worker queue.
    // A file the tag reader refuses (past a song's bounds) is no song: it is
    // left out, its name logged. A stop requested ends the query at once
    // with the songs read so far.
    std::vector<Collection> songsQuery(std::stop_token stop = {});
    int queryCount() const;

    static bool isAudioFile(const std::filesystem::path& path);

private:
    DeviceMediaLibrary() = default;
    mutable std::mutex mutex_;
    int queries_ = 0;
};

}  // namespace platform
