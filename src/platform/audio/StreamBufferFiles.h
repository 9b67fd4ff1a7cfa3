#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// Where network streams keep what has arrived while they play: a folder of
// the data root's temporary directory, never the desktop's cache folder. A
// buffer file loses its name as soon as it is opened (the stream keeps it
// open), so it goes with its stream, also when the process is killed; a
// name left in the moment between the two is cleared at the next start.
class StreamBufferFiles {
public:
    // <root>/tmp/streams, made when missing.
    static std::filesystem::path folder();
    // The pattern a buffer file is made from (its Xs become a unique part).
    static std::string nameTemplate();
    // Whether path names a buffer file of ours (in the folder, made from the pattern).
    static bool isBufferFile(const std::filesystem::path& path);
    // Removes every buffer file left in the folder; returns how many went.
    // Safe while streams play: an open buffer file lives on without its name.
    static size_t clearLeftovers();
    // clearLeftovers once per data root in this process.
    static void clearLeftoversOnce();
};

}  // namespace platform
