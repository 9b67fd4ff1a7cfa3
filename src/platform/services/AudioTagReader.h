#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

typedef struct _GstDiscoverer GstDiscoverer;

namespace platform {

// What an audio file says about itself: its tags and its length. Each part
// is absent when the file does not carry it.
struct AudioTags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<double> duration;  // seconds
};

// Reads audio files' tags with GStreamer's discoverer. Reading blocks while
// the file is examined (at most the time-out per file), so it belongs on a
// worker queue, never the main thread. One reader per thread.
class AudioTagReader {
public:
    static constexpr double kTimeoutSeconds = 5;

    AudioTagReader();
    ~AudioTagReader();
    AudioTagReader(const AudioTagReader&) = delete;
    AudioTagReader& operator=(const AudioTagReader&) = delete;

    // nullopt when the file cannot be read as media (missing, damaged, not
    // audio, or it took too long).
    std::optional<AudioTags> read(const std::filesystem::path& file);

private:
    GstDiscoverer* discoverer_ = nullptr;
};

}  // namespace platform
