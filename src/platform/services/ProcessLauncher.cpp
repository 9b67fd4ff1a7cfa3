#include "platform/services/ProcessLauncher.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <thread>

#include "platform/foundation/DataRootPrivacy.h"

extern char** environ;

namespace platform {

std::optional<std::filesystem::path> ProcessLauncher::findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string entries = path;
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string dir = entries.substr(start, end - start);
        if (!dir.empty()) {
            std::filesystem::path candidate = std::filesystem::path(dir) / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool ProcessLauncher::spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::string file = program.filename().string();
    std::vector<char*> argv;
    argv.push_back(file.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string path = program.string();
    // The program makes its own files for its user alone; what it starts (a
    // browser for an address) makes files with the user's own mask. The
    // child only calls what is safe after a fork in a threaded process, and
    // tells through a pipe closed by a successful exec why it did not start.
    const mode_t userMask = DataRootPrivacy::userMask();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Close-on-exec: its copy on the input (dup2 clears the flag there)
        // is all the started program keeps of it.
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input >= 0 && input != STDIN_FILENO) ::dup2(input, STDIN_FILENO);
        else if (input == STDIN_FILENO) ::fcntl(input, F_SETFD, 0);
        ::umask(userMask);
        ::execve(path.c_str(), argv.data(), environ);
        const int why = errno;
        [[maybe_unused]] auto written = ::write(report[1], &why, sizeof why);
        ::_exit(127);
    }
    ::close(report[1]);
    int why = 0;
    ssize_t got;
    while ((got = ::read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (pid < 0) return false;
    if (got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    // The thread holds nothing but the child's id, so it may outlive everything else.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform
