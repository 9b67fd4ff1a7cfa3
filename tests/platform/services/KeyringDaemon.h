#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>

namespace servicestest {

// A desktop keyring (gnome-keyring's secret service) of the test's own on
// the given bus, keeping its files under the folder, its login keyring
// created and unlocked at start. Ended with the test.
class KeyringDaemon {
public:
    KeyringDaemon(const std::string& busAddress, const std::filesystem::path& home) {
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
            G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        const char* path = g_getenv("PATH");
        std::string environment[] = {
            "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + home.string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_RUNTIME_DIR=" + (home / "run").string(),
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
        };
        const gchar* env[std::size(environment) + 1] = {};
        for (std::size_t i = 0; i < std::size(environment); ++i) env[i] = environment[i].c_str();
        g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(env));
        daemon_ = g_subprocess_launcher_spawn(launcher, nullptr, "gnome-keyring-daemon", "--foreground", "--unlock",
                                              "--components=secrets", nullptr);
        g_object_unref(launcher);
        if (!daemon_) return;
        // The password of the login keyring it creates, then end of input.
        GOutputStream* input = g_subprocess_get_stdin_pipe(daemon_);
        g_output_stream_write_all(input, "test", 4, nullptr, nullptr, nullptr);
        g_output_stream_close(input, nullptr, nullptr);
    }
    ~KeyringDaemon() {
        if (!daemon_) return;
        g_subprocess_force_exit(daemon_);
        g_subprocess_wait(daemon_, nullptr, nullptr);
        g_object_unref(daemon_);
    }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    bool started() const { return daemon_ != nullptr; }

private:
    GSubprocess* daemon_ = nullptr;
};

}  // namespace servicestest
