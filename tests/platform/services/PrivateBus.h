/*
 * Test helpers that run a private message bus daemon and a private keyring daemon as child
 * processes, and end them when destroyed. PrivateBus starts the bus daemon and reads its address
 * from the first line it prints. It can also claim a name, or wait for one to appear using a
 * throwaway main context so that no other loop is pumped. KeyringDaemon starts the keyring with an
 * environment confined to a given home folder and bus address, and writes the login password to
 * its input. Both own a subprocess and are neither copyable nor assignable.
 */
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>

namespace servicestest {

// A message bus of the test's own (no services on it), ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        GError* error = nullptr;
        // --print-address makes the daemon write its address to stdout; --nofork keeps it as this
        // child, so force_exit in the destructor ends the daemon itself.
        daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session", "--nofork",
                                   "--print-address", nullptr);
        // When spawning fails, the bus is left with an empty address and no daemon, and the
        // destructor has nothing to end.
        if (!daemon_) {
            g_error_free(error);
            return;
        }
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        // Blocks until the daemon prints its address line; if no line comes, the address stays
        // empty.
        if (gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr)) {
            address = line;
            g_free(line);
        }
        g_object_unref(lines);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        // The claiming connection is dropped before the daemon is killed.
        if (client_) g_object_unref(client_);
        if (!daemon_) return;
        g_subprocess_force_exit(daemon_);
        g_subprocess_wait(daemon_, nullptr, nullptr);
        g_object_unref(daemon_);
    }
    // Takes a well-known name on the bus, as a running service would.
    bool claim(const char* name) {
        // The connection that asks for the name is kept in client_ until destruction, since a bus
        // name is released when its owning connection closes.
        client_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!client_) return false;
        // RequestName with flags 0, waiting up to 2000 ms for the bus to reply; true means a reply
        // came.
        GVariant* reply = g_dbus_connection_call_sync(client_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return false;
        g_variant_unref(reply);
        return true;
    }

    // Waits (up to the limit) until some connection owns the name.
    bool waitForName(const char* name, int limitMs) {
        // A fresh context pushed as thread default means the watch and timeout callbacks below are
        // dispatched only by this loop, not by any loop the caller runs.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* watcher = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // Callbacks set these flags through a pointer to this stack object, and the loop stops on
        // whichever is set first.
        struct Wait {
            bool appeared = false;
            bool expired = false;
        } wait;
        if (watcher) {
            guint watch = g_bus_watch_name_on_connection(
                watcher, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                    static_cast<Wait*>(data)->appeared = true;
                },
                nullptr, &wait, nullptr);
            // Ends the wait after limitMs milliseconds if the name never appears.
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
            // The timer and the watch are removed before wait goes out of scope, so no callback
            // can write to it afterwards.
            g_source_destroy(limit);
            g_source_unref(limit);
            g_bus_unwatch_name(watch);
            g_dbus_connection_close_sync(watcher, nullptr, nullptr);
            g_object_unref(watcher);
        }
        // Drains pending sources without blocking before the context is popped and freed.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        // false when the watching connection could not be opened or the time limit passed first.
        return wait.appeared;
    }

    std::string address;

private:
    GSubprocess* daemon_ = nullptr;
    GDBusConnection* client_ = nullptr;
};

// A desktop keyring (gnome-keyring's secret service) of the test's own on
// the given bus, keeping its files under the folder, its login keyring
// created and unlocked at start. Ended with the test.
class KeyringDaemon {
public:
    KeyringDaemon(const std::string& busAddress, const std::filesystem::path& home) {
        // The runtime folder is set to owner-only (0700), as runtime folders are expected to be
        // private to their owner.
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        // The daemon's stdin is a pipe for the password; its stdout and stderr are discarded.
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
            G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        const char* path = g_getenv("PATH");
        // Only these variables reach the daemon, so it keeps its data, config and runtime files
        // under home and talks on the given bus. PATH falls back to /usr/bin:/bin when it is
        // unset.
        std::string environment[] = {
            "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + home.string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_RUNTIME_DIR=" + (home / "run").string(),
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
        };
        // A null-terminated array of pointers into environment, which outlives the spawn call.
        const gchar* env[std::size(environment) + 1] = {};
        for (std::size_t i = 0; i < std::size(environment); ++i) env[i] = environment[i].c_str();
        g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(env));
        daemon_ = g_subprocess_launcher_spawn(launcher, nullptr, "gnome-keyring-daemon", "--foreground", "--unlock",
                                              "--components=secrets", nullptr);
        g_object_unref(launcher);
        if (!daemon_) return;
        // The password of the login keyring it creates, then end of input.
        GOutputStream* input = g_subprocess_get_stdin_pipe(daemon_);
        // Writes exactly 4 bytes, the length of "test", with no newline.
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

    // false when spawning failed, in which case the constructor did nothing further.
    bool started() const { return daemon_ != nullptr; }

private:
    GSubprocess* daemon_ = nullptr;
};

}  // namespace servicestest
