/*
 * Builds the songs list from the audio files under one folder, found afresh on each query. The
 * walk collects matching files, sorts them by path, then passes each through one AudioTagReader,
 * filling an item first from the file's name and folder and then overriding fields with whatever
 * tags the file carries. Each song becomes its own one-item collection, with an id hashed from its
 * path and a file URL. The query counter is shared under a mutex.
 */
#include "platform/services/DeviceMediaLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Settings.h"
#include "platform/services/AudioTagReader.h"
#include "platform/services/XdgUserDirectory.h"

namespace platform {

namespace {

std::uint64_t stableID(const std::string& path) {
    // Fifteen hex digits are 60 bits, so the value stays below 2^63 and is positive even as a
    // signed 64-bit number.
    std::string hex = md5Hex(path).substr(0, 15);  // 60 bits: a positive id
    return std::stoull(hex, nullptr, 16);
}

// Letters, digits and the few characters a URL path keeps; the rest as %XX.
std::string fileURL(const std::filesystem::path& path) {
    static const char* hexDigits = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        }
    }
    return out;
}

}  // namespace

DeviceMediaLibrary& DeviceMediaLibrary::shared() {
    static DeviceMediaLibrary library;
    return library;
}

std::filesystem::path DeviceMediaLibrary::folder() const {
    std::string configured = Settings::shared().string(kFolderSetting);
    if (!configured.empty()) return configured;
    if (auto desktop = xdgUserDirectory("MUSIC")) return *desktop;
    return Directories::standard().root() / "Music";
}

bool DeviceMediaLibrary::isAudioFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lower-casing first makes ".MP3" match; a name with no extension matches nothing.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* known : {".mp3", ".m4a", ".aac", ".wav", ".ogg", ".flac", ".caf"})
        if (ext == known) return true;
    return false;
}

std::vector<DeviceMediaLibrary::Collection> DeviceMediaLibrary::songsQuery(std::stop_token stop) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before anything else, so a stopped or empty query still counts.
        ++queries_;
    }
    std::filesystem::path root = folder();
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    auto options = std::filesystem::directory_options::skip_permission_denied;
    // The walk ends at the first error it meets, with the files found so far; folders it may not
    // enter are skipped rather than ending it.
    for (std::filesystem::recursive_directory_iterator it(root, options, ec), end; !ec && it != end;
         it.increment(ec)) {
        // A stop during the walk returns no songs at all, not the files found so far.
        if (stop.stop_requested()) return {};
        if (it->is_regular_file(ec) && isAudioFile(it->path())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<Collection> collections;
    if (files.empty()) return collections;
    // One reader serves the whole query, on this thread.
    AudioTagReader tags;
    for (const auto& file : files) {
        const AudioTagReading reading = tags.examine(file, stop);
        // Songs already read are kept and returned.
        if (reading.outcome == AudioTagReading::Outcome::Stopped || stop.stop_requested()) break;
        if (reading.outcome == AudioTagReading::Outcome::Refused) {
            std::fprintf(stderr, "music folder: %s is past what a song may hold; left out\n", file.c_str());
            continue;
        }
        Item item;
        item.persistentID = stableID(file.string());
        std::string stem = file.stem().string();
        // The first " - " splits the name: "A - B - C" gives artist "A" and title "B - C".
        auto dash = stem.find(" - ");
        if (dash != std::string::npos) {
            item.artist = stem.substr(0, dash);
            item.title = stem.substr(dash + 3);
        } else {
            item.title = stem;
        }
        // Only a file below the root gets an album, named after its own folder, however deep.
        if (file.parent_path() != root) item.albumTitle = file.parent_path().filename().string();
        // An Unreadable file keeps the names from its path; a tag replaces a field only when
        // present, while the duration is taken as the reader gave it.
        if (reading.outcome == AudioTagReading::Outcome::Read) {
            const AudioTags* found = &reading.tags;
            if (found->title) item.title = found->title;
            if (found->artist) item.artist = found->artist;
            if (found->album) item.albumTitle = found->album;
            item.playbackDuration = found->duration;
        }
        item.assetURL = fileURL(file);
        collections.push_back({item});
    }
    return collections;
}

int DeviceMediaLibrary::queryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
}

}  // namespace platform
