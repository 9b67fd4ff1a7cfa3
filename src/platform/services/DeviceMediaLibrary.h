#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the device's music library: the songs are the audio files of
// one folder (setting "media_library.folder"; "<data root>/Music" when unset),
// read afresh at every query. A file named "Artist - Title.ext" gives both
// names, any other file its name as title; a file in a sub-folder gets the
// sub-folder's name as album. It counts the queries it was asked.
class DeviceMediaLibrary {
public:
    static constexpr const char* kFolderSetting = "media_library.folder";

    struct Item {
        std::uint64_t persistentID = 0;  // stable for the same file path
        std::optional<std::string> title;
        std::optional<std::string> artist;
        std::optional<std::string> albumTitle;
        std::optional<std::string> assetURL;  // file:// address of the song
    };
    using Collection = std::vector<Item>;

    static DeviceMediaLibrary& shared();

    std::filesystem::path folder() const;
    // The songs query: one collection per song, as the platform's query gives
    // them, sorted by file path so the order is stable.
    std::vector<Collection> songsQuery();
    int queryCount() const;

    static bool isAudioFile(const std::filesystem::path& path);

private:
    DeviceMediaLibrary() = default;
    mutable std::mutex mutex_;
    int queries_ = 0;
};

}  // namespace platform
