#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace platform {

// What an audio file says about itself: its tags and its length. Each part
// is absent when the file does not carry it.
struct AudioTags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<double> duration;  // seconds
};

// What examining one file came to.
struct AudioTagReading {
    enum class Outcome {
        Read,        // tags holds what the file carries
        Unreadable,  // missing, damaged, not audio, or it took too long
        Refused,     // past a song's bounds (streams, tracks, bytes, a format not played): no song
        Stopped,     // the caller stopped it
    };
    Outcome outcome = Outcome::Unreadable;
    AudioTags tags;
};

// Reads audio files' tags on a small pipeline of GStreamer's own (playbin,
// its outputs discarded) with the player's bounds at the same stage: the
// demuxer's reads are checked before it reads them (an Ogg link's streams,
// a Matroska or MP4 file's tracks, a format whose work is not bounded
// refused unread), its pads bounded, the bytes read within what a song may
// hold. A file a bound refuses costs no more than the read that crossed it.
// Reading blocks while the file is examined (at most the time-out per file,
// less when stopped), so it belongs on a worker queue, never the main
// thread. One reader per thread.
class AudioTagReader {
public:
    static constexpr double kTimeoutSeconds = 5;

    AudioTagReader();
    AudioTagReader(const AudioTagReader&) = delete;
    AudioTagReader& operator=(const AudioTagReader&) = delete;

    // nullopt when the file cannot be read as media (missing, damaged, not
    // audio, refused, or it took too long).
    std::optional<AudioTags> read(const std::filesystem::path& file);
    // The same, saying why there is nothing; a stop requested ends the
    // examination at once.
    AudioTagReading examine(const std::filesystem::path& file, std::stop_token stop = {});
};

}  // namespace platform
