#include "support/PrivateSessionBus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/services/SessionBus.h"

extern char** environ;

namespace testsupport {

namespace {

std::filesystem::path makeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bus-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() : dir_(makeDir()) {
    if (dir_.empty()) return;
    auto config = dir_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << dir_.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string configArg = "--config-file=" + config.string();
    std::vector<std::string> args = {"dbus-daemon", configArg, "--nofork", "--print-address"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int failed = posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        daemon_ = -1;
        ::close(pipeFds[0]);
        return;
    }
    // The daemon prints its address once it listens, or exits (end of file).
    std::string line;
    char c;
    while (true) {
        ssize_t n = ::read(pipeFds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    ::close(pipeFds[0]);
    address_ = line;
    if (running()) platform::SessionBus::shared().connectTo(address_);
}

PrivateSessionBus::~PrivateSessionBus() {
    platform::SessionBus::shared().connectTo(std::nullopt);
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        int status = 0;
        while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace testsupport
