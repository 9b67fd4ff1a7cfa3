/*
 * Sends desktop notifications and launcher badges over the session bus, and routes the user's
 * choice of a notification's default action back to the program. show and setBadge capture what
 * they need by value and hand the D-Bus work to SessionBus::invoke, so building and sending happen
 * on the bus thread. The icon and the default-action handler are shared under one mutex, since any
 * thread may set them while the bus thread or main loop reads them. Each Notify answer records the
 * id the server gave; an ActionInvoked signal is only answered when its id is among those recorded
 * and its key is the default action.
 */
#include "platform/services/DesktopNotifications.h"

#include <gio/gio.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

// The launcher-entry protocol the desktop's docks and panels read badges from.
constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kLauncherEntryPath = "/com/zorvek/LauncherEntry";

// The notifications this program showed, newest last: the bus thread's only.
// A few are enough; the desktop forgets old ones too.
constexpr size_t kRememberedIds = 64;
// Only rememberId and actionInvoked touch this, both on the bus thread, so it has no lock.
std::deque<guint32>& ownIds() {
    static std::deque<guint32> ids;
    return ids;
}

struct Shared {
    std::mutex mutex;
    std::optional<std::filesystem::path> icon;
    std::function<void()> defaultAction;
};
Shared& shared() {
    static Shared state;
    return state;
}

// The id comes only from a successful Notify answer; on failure nothing is remembered, so a click
// on that notification is ignored.
void rememberId(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (answer) {
        guint32 id = 0;
        g_variant_get(answer, "(u)", &id);
        g_variant_unref(answer);
        auto& ids = ownIds();
        ids.push_back(id);
        // Pushing before trimming keeps at most 64: the 65th id drops the oldest.
        if (ids.size() > kRememberedIds) ids.pop_front();
    }
    if (error) g_error_free(error);
}

// ActionInvoked (id, action key), on the bus thread.
void actionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                   gpointer) {
    // A signal of any other shape is not read, so g_variant_get below never meets a mismatched
    // format.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    const auto& ids = ownIds();
    // Another program's notification is not ours to answer.
    if (g_strcmp0(key, DesktopNotifications::kDefaultAction) != 0 ||
        std::find(ids.begin(), ids.end(), id) == ids.end())
        return;
    // The handler runs on the main run loop, not on the bus thread that heard the signal.
    RunLoop::main().post([] { DesktopNotifications::performDefaultAction(); });
}

// Hears the service's answers to the user on every connection, from the first
// notification on.
void listenForActions() {
    // Subscribing once per process through the observer covers every connection the bus makes,
    // including later reconnections, without subscribing twice to one.
    static std::once_flag once;
    std::call_once(once, [] {
        SessionBus::shared().addConnectionObserver([](GDBusConnection* connection) {
            g_dbus_connection_signal_subscribe(connection, nullptr, DesktopNotifications::kService, "ActionInvoked",
                                               DesktopNotifications::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                               actionInvoked, nullptr, nullptr);
        });
    });
}

}  // namespace

void DesktopNotifications::setIcon(std::optional<std::filesystem::path> icon) {
    std::lock_guard guard(shared().mutex);
    shared().icon = std::move(icon);
}

void DesktopNotifications::setDefaultActionHandler(std::function<void()> handler) {
    std::lock_guard guard(shared().mutex);
    shared().defaultAction = std::move(handler);
}

// The handler is copied under the lock and run outside it, so a handler may itself call
// setDefaultActionHandler without deadlocking.
void DesktopNotifications::performDefaultAction() {
    std::function<void()> handler;
    {
        std::lock_guard guard(shared().mutex);
        handler = shared().defaultAction;
    }
    if (handler) handler();
}

std::string DesktopNotifications::desktopEntryName() { return Device::bundleIdentifier(); }

std::string DesktopNotifications::applicationName() {
    std::string bundle = Device::bundleIdentifier();
    // For a bundle "a.b.music" this gives "music"; an identifier with no dot is returned whole.
    size_t dot = bundle.rfind('.');
    return dot == std::string::npos ? bundle : bundle.substr(dot + 1);
}

void DesktopNotifications::show(const std::string& body, const std::optional<std::string>& action) {
    std::string name = applicationName();
    std::string entry = desktopEntryName();
    std::string icon;
    {
        std::lock_guard guard(shared().mutex);
        if (shared().icon) {
            // A path that cannot become a file URI leaves icon empty, and the notification goes
            // out without one.
            gchar* uri = g_filename_to_uri(shared().icon->c_str(), nullptr, nullptr);
            if (uri) icon = uri;
            g_free(uri);
        }
    }
    // Called before the first Notify so the program is already listening when the user answers it.
    listenForActions();
    SessionBus::shared().invoke([name, entry, icon, body, action](GDBusConnection* connection) {
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        if (action) {
            // Actions go in key and label pairs: the key "default" marks the default action, the
            // caller's text is its label.
            g_variant_builder_add(&actions, "s", "default");
            g_variant_builder_add(&actions, "s", action->c_str());
        }
        // Servers may read the body as markup; song titles are shown as text.
        gchar* text = g_markup_escape_text(body.c_str(), -1);
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        // The entry names the program to the desktop (its icon, its settings).
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
        // Replaces-id 0 asks for a new notification and the timeout -1 leaves its lifetime to the
        // server; the name is both the application name and the summary.
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", name.c_str(), 0u, icon.c_str(), name.c_str(), text,
                                             &actions, &hints, -1);
        g_free(text);
        g_dbus_connection_call(connection, kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, rememberId, nullptr);
    });
}

void DesktopNotifications::setBadge(long long count) {
    std::string uri = "application://" + Device::bundleIdentifier() + ".desktop";
    SessionBus::shared().invoke([uri, count](GDBusConnection* connection) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
        // count-visible is false for 0 and for any negative count, which hides the badge.
        g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
        g_dbus_connection_emit_signal(connection, nullptr, kLauncherEntryPath, kLauncherEntryInterface, "Update",
                                      g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
    });
}

}  // namespace platform
