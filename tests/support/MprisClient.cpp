#include "support/MprisClient.h"

#include <gio/gio.h>

#include "platform/services/MprisPlayer.h"

namespace testsupport {

namespace {

void onPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
    auto* client = static_cast<MprisClient*>(data);
    const gchar* interface;
    GVariant* changed;
    GVariant* invalidated;
    // "&s" borrows the interface name from parameters, while each "@" gives a new reference, which
    // is why changed and invalidated are unreferenced at the end.
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, &invalidated);
    const gchar* status;
    // The borrowed status points into changed and is copied into a std::string by push_back,
    // before changed is released.
    if (g_variant_lookup(changed, "PlaybackStatus", "&s", &status)) client->statuses.push_back(status);
    // The lookup yields a new reference, or null when Metadata is absent or not a{sv}; it is
    // released right after the title is read.
    if (GVariant* metadata = g_variant_lookup_value(changed, "Metadata", G_VARIANT_TYPE("a{sv}"))) {
        const gchar* title;
        if (g_variant_lookup(metadata, "xesam:title", "&s", &title)) client->titles.push_back(title);
        g_variant_unref(metadata);
    }
    g_variant_unref(changed);
    g_variant_unref(invalidated);
}

}  // namespace

MprisClient::MprisClient(const std::string& busAddress) : client_(busAddress) {
    if (!client_.connection()) return;
    client_.withContext([&] {
        // A null sender matches the signal from any connection, so only the interface, member and
        // object path narrow it.
        subscription_ = g_dbus_connection_signal_subscribe(
            client_.connection(), nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            platform::MprisPlayer::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged, this, nullptr);
    });
    client_.roundTrip();
}

MprisClient::~MprisClient() {
    // A zero subscription means the constructor found no connection and never subscribed.
    if (subscription_) g_dbus_connection_signal_unsubscribe(client_.connection(), subscription_);
}

bool MprisClient::playerOnBus() {
    if (!client_.connection()) return false;
    // NameHasOwner goes to the bus daemon, so it answers false rather than failing when no player
    // holds the name.
    GVariant* answer = g_dbus_connection_call_sync(
        client_.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", platform::MprisPlayer::kBusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (!answer) return false;
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned;
}

GVariant* MprisClient::property(const std::string& name, const std::string& interface) {
    GVariant* answer = g_dbus_connection_call_sync(
        client_.connection(), platform::MprisPlayer::kBusName, platform::MprisPlayer::kPath,
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface.c_str(), name.c_str()),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!answer) return nullptr;
    GVariant* value = nullptr;
    // The "(v)" unpacking takes a new reference to the inner value, so it outlives answer and
    // becomes the caller's to unreference.
    g_variant_get(answer, "(v)", &value);
    g_variant_unref(answer);
    return value;
}

bool MprisClient::call(const std::string& method, GVariant* parameters) {
    // No reply type is given, so any answer counts; true only means the player replied without a
    // D-Bus error.
    GVariant* answer = g_dbus_connection_call_sync(client_.connection(), platform::MprisPlayer::kBusName,
                                                   platform::MprisPlayer::kPath, "org.mpris.MediaPlayer2.Player",
                                                   method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                   nullptr, nullptr);
    if (!answer) return false;
    g_variant_unref(answer);
    return true;
}

}  // namespace testsupport
