#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts helper programs of the desktop (the address opener). The program and
// its arguments go to the kernel as an argument vector, never through a shell,
// so no character of an argument can change what runs.
class ProcessLauncher {
public:
    // The first executable file of that name along PATH; nullopt when none.
    static std::optional<std::filesystem::path> findInPath(const std::string& name);

    // Starts the program with the arguments (argv[0] is its file name) and
    // standard input from /dev/null, without waiting for it; the child is
    // reaped by a detached thread when it ends. Returns whether it started.
    static bool spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);
};

}  // namespace platform
