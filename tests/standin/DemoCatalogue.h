#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace standin {

class DemoWorld;
class HallService;
class StandinServer;

// Serves a demo catalogue written by scripts/make-demo-catalogue: its songs
// become the answers of text search, hot songs, counts and the store; their
// audio the stream addresses; their LRC files the lyrics; their pictures the
// album art; one of them the answer of every recognition; all of them a
// chart, a banner and each other's similar songs. A catalogue with a
// "world" also brings the people around the songs (DemoWorld): their feeds,
// comments, follows, tasks, letters and notices, and the demo account;
// without one, each song is a feed of the hall's square.
class DemoCatalogue {
public:
    struct Loaded {
        std::filesystem::path microphone;  // the audio file the program should listen to
        std::string heardMd5sum;           // the song every recognition answers with
        size_t songs = 0;
        // Serves the hall's paths: keep it as long as the server runs, and
        // let the server stop first.
        std::shared_ptr<HallService> hall;
        std::shared_ptr<DemoWorld> world;  // when the catalogue has one; keep it as long as the hall
        std::filesystem::path pictures;    // the listeners' photos: the program's picture folder
    };
    struct Result {
        std::optional<Loaded> loaded;
        std::string error;  // why nothing was served, when loaded is empty
    };

    // Reads DIR/catalogue.json and what it names; nothing is served unless
    // the whole catalogue reads well.
    static Result load(StandinServer& server, const std::filesystem::path& directory);

    // The settings the program needs to use this server and listen to the
    // microphone file: service addresses and audio.captureFile, as a JSON
    // object for --settings. Written atomically; false with a reason on failure.
    static bool writeProgramSettings(StandinServer& server, const Loaded& loaded,
                                     const std::filesystem::path& file, std::string* error = nullptr);
};

}  // namespace standin
