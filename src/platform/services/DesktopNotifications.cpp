#include "platform/services/DesktopNotifications.h"

#include <gio/gio.h>

#include "platform/foundation/Device.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

// The launcher-entry protocol the desktop's docks and panels read badges from.
constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kLauncherEntryPath = "/com/zorvek/LauncherEntry";

void ignoreAnswer(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (answer) g_variant_unref(answer);
    if (error) g_error_free(error);
}

}  // namespace

std::string DesktopNotifications::applicationName() {
    std::string bundle = Device::bundleIdentifier();
    size_t dot = bundle.rfind('.');
    return dot == std::string::npos ? bundle : bundle.substr(dot + 1);
}

void DesktopNotifications::show(const std::string& body, const std::optional<std::string>& action) {
    std::string name = applicationName();
    SessionBus::shared().invoke([name, body, action](GDBusConnection* connection) {
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        if (action) {
            g_variant_builder_add(&actions, "s", "default");
            g_variant_builder_add(&actions, "s", action->c_str());
        }
        // Servers may read the body as markup; song titles are shown as text.
        gchar* text = g_markup_escape_text(body.c_str(), -1);
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", name.c_str(), 0u, "", name.c_str(), text, &actions,
                                             &hints, -1);
        g_free(text);
        g_dbus_connection_call(connection, kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ignoreAnswer, nullptr);
    });
}

void DesktopNotifications::setBadge(long long count) {
    std::string uri = "application://" + Device::bundleIdentifier() + ".desktop";
    SessionBus::shared().invoke([uri, count](GDBusConnection* connection) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
        g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
        g_dbus_connection_emit_signal(connection, nullptr, kLauncherEntryPath, kLauncherEntryInterface, "Update",
                                      g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
    });
}

}  // namespace platform
