/*
 * Runs a dbus-daemon of its own that listens in a fresh temporary folder, reads the address the
 * daemon prints and points the platform's SessionBus at it. Destruction goes in reverse: the
 * platform is detached first, then the claimant connection is dropped, the daemon is sent SIGTERM
 * and reaped, and the folder is removed. claim and waitForName each open their own connection to
 * that address, and both return false when the daemon never gave an address.
 */
#include "support/PrivateSessionBus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <gio/gio.h>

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

GDBusConnection* connectTo(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() : dir_(makeDir()) {
    if (dir_.empty()) return;
    // The configuration listens on a socket in the folder, authenticates with EXTERNAL, and lets
    // any connection own any name and send to any destination.
    auto config = dir_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << dir_.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    // The daemon's stdout becomes the pipe's write end. The child closes the read end, and the
    // parent closes the write end right after spawning, so the read below sees end of file if the
    // daemon exits without printing.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The daemon's error output goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string configArg = "--config-file=" + config.string();
    std::vector<std::string> args = {"dbus-daemon", configArg, "--nofork", "--print-address"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH for dbus-daemon and returns an error number rather than setting
    // errno.
    int failed = posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        // A pid of -1 keeps the destructor from signalling or waiting on a process that was never
        // started.
        daemon_ = -1;
        ::close(pipeFds[0]);
        return;
    }
    // The daemon prints its address once it listens, or exits (end of file).
    std::string line;
    char c;
    while (true) {
        // Reads one byte at a time up to the first newline, retrying when interrupted; an error or
        // end of file stops the loop with whatever was read.
        ssize_t n = ::read(pipeFds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    ::close(pipeFds[0]);
    address_ = line;
    // An empty address leaves running() false and the platform's SessionBus untouched.
    if (running()) platform::SessionBus::shared().connectTo(address_);
}

PrivateSessionBus::~PrivateSessionBus() {
    // The platform drops its bus before the daemon is ended, so it holds no connection to a bus
    // that is going away.
    platform::SessionBus::shared().connectTo(std::nullopt);
    if (claimant_) g_object_unref(claimant_);
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        int status = 0;
        // Waiting reaps the daemon, retrying on EINTR, so it leaves no zombie behind.
        while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool PrivateSessionBus::claim(const char* name) {
    // A bus holds a single claimant connection, so a second claim returns false.
    if (!running() || claimant_) return false;
    claimant_ = connectTo(address_);
    if (!claimant_) return false;
    // Flags 0 ask for the name plainly, with a 2000 ms limit; a reply of any code counts as
    // success.
    GVariant* reply = g_dbus_connection_call_sync(claimant_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

bool PrivateSessionBus::waitForName(const char* name, int limitMs) {
    if (!running()) return false;
    // A private context pushed as the thread default makes the watch and the timeout dispatch only
    // in the loop below, not on the test's run loop.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* watcher = connectTo(address_);
    struct Wait {
        bool appeared = false;
        bool expired = false;
    } wait;
    if (watcher) {
        guint watch = g_bus_watch_name_on_connection(
            watcher, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<Wait*>(data)->appeared = true; },
            nullptr, &wait, nullptr);
        // The limit is in milliseconds and only sets expired, so the loop ends on whichever comes
        // first.
        GSource* limit = g_timeout_source_new(static_cast<guint>(limitMs));
        g_source_set_callback(
            limit,
            [](gpointer data) -> gboolean {
                static_cast<Wait*>(data)->expired = true;
                return G_SOURCE_REMOVE;
            },
            &wait, nullptr);
        g_source_attach(limit, context);
        while (!wait.appeared && !wait.expired) g_main_context_iteration(context, TRUE);
        // The source is destroyed before returning, because its callback points at wait on this
        // stack frame.
        g_source_destroy(limit);
        g_source_unref(limit);
        g_bus_unwatch_name(watch);
        g_dbus_connection_close_sync(watcher, nullptr, nullptr);
        g_object_unref(watcher);
    }
    // Dispatches whatever is still pending on the private context before it is popped and
    // released.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return wait.appeared;
}

}  // namespace testsupport
