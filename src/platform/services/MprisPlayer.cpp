/*
 * Puts the program on the session bus as an MPRIS media player. For each connection, exportOn
 * snapshots the current metadata and status into a new Export, makes it current, registers both
 * interfaces and requests the bus name. Method calls are answered at once and posted to the main
 * run loop as remote-control events, which are dropped if their Export has been replaced by then.
 * nowPlayingChanged has SessionBus run emitChanges, which announces only what differs from the
 * last snapshot.
 */
#include "platform/services/MprisPlayer.h"

#include <gio/gio.h>
#include <unistd.h>

#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/services/MprisProperties.h"
#include "platform/services/NowPlayingInfoCenter.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// kDoNotQueue and kPrimaryOwner are D-Bus RequestName values. The first makes the request fail
// instead of queueing for a name another connection owns; the second is the reply saying this
// connection now owns the name.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;

// What a command of the desktop becomes. PlayPause is decided on the main
// thread by the state the player has then.
std::optional<RemoteControlEvent> eventFor(const std::string& method) {
    if (method == "Play") return RemoteControlEvent::Play;
    if (method == "Pause") return RemoteControlEvent::Pause;
    if (method == "Stop") return RemoteControlEvent::Stop;
    if (method == "Next") return RemoteControlEvent::NextTrack;
    if (method == "Previous") return RemoteControlEvent::PreviousTrack;
    if (method == "PlayPause") return RemoteControlEvent::TogglePlayPause;
    return std::nullopt;
}

// A toggle becomes Pause when the centre reports Playing, and Play when it reports Paused or
// Stopped; other events pass through unchanged.
RemoteControlEvent resolved(RemoteControlEvent event) {
    if (event != RemoteControlEvent::TogglePlayPause) return event;
    return NowPlayingInfoCenter::defaultCenter().playbackState() == PlaybackState::Playing ? RemoteControlEvent::Pause
                                                                                           : RemoteControlEvent::Play;
}

}  // namespace

// One connection's exported objects and what was last announced on it.
struct MprisPlayer::Export {
    GDBusConnection* connection = nullptr;  // not owned: the session bus keeps it while this is current
    GVariant* metadata = nullptr;
    GVariant* status = nullptr;
    ~Export() {
        if (metadata) g_variant_unref(metadata);
        if (status) g_variant_unref(status);
    }
};

namespace {

using WeakExport = std::weak_ptr<void>;

void handleCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method, GVariant*,
                GDBusMethodInvocation* invocation, gpointer data) {
    // Every call, including Raise, Quit, Seek, SetPosition and OpenUri, gets an empty success
    // reply before it is looked at.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(interface, kPlayerInterface) != 0) return;  // Raise and Quit: nothing to do
    auto event = eventFor(method);
    if (!event) return;  // seeking and opening addresses are not offered
    // Delivered on the main thread, unless the connection was replaced meanwhile.
    WeakExport guard = *static_cast<WeakExport*>(data);
    RunLoop::main().post([guard, event = *event] {
        // The guard expires once exportOn has replaced export_ and the old Export has no other
        // owner.
        if (guard.expired()) return;
        RemoteControlCenter::shared().send(resolved(event));
    });
}

GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                      GError** error, gpointer) {
    GVariant* value = g_strcmp0(interface, kRootInterface) == 0 ? MprisProperties::rootProperty(name)
                                                                 : MprisProperties::playerProperty(name);
    // A name that neither builder knows becomes an UnknownProperty error for the caller.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    return value;
}

// Each registration owns one heap WeakExport; the temporary unique_ptr deletes it when GDBus drops
// the registration.
void freeGuard(gpointer data) { std::unique_ptr<WeakExport>(static_cast<WeakExport*>(data)); }

// There is no set-property handler, so every property is read-only, as the introspection data
// declares.
const GDBusInterfaceVTable kVTable = {handleCall, getProperty, nullptr, {}};

}  // namespace

MprisPlayer& MprisPlayer::shared() {
    static MprisPlayer player;
    return player;
}

void MprisPlayer::start() {
    {
        std::lock_guard guard(mutex_);
        if (started_) return;
        started_ = true;
    }
    SessionBus::shared().addConnectionObserver([this](GDBusConnection* connection) { exportOn(connection); });
}

void MprisPlayer::exportOn(GDBusConnection* connection) {
    auto current = std::make_shared<Export>();
    current->connection = connection;
    // This is the snapshot that emitChanges compares against; ref_sink makes the floating values
    // owned by the Export.
    current->metadata = g_variant_ref_sink(MprisProperties::metadata());
    current->status = g_variant_ref_sink(MprisProperties::playbackStatus());
    export_ = current;  // the previous connection's commands are dropped from now on

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(MprisProperties::introspectionXml(), nullptr);
    // Registers once per interface in the introspection data, each with its own guard, so GDBus
    // can free each user data on its own. If the XML does not parse, nothing is registered, but
    // the name is still requested.
    for (int i = 0; node && node->interfaces[i]; ++i) {
        auto guard = std::make_unique<WeakExport>(current);
        g_dbus_connection_register_object(connection, kPath, node->interfaces[i], &kVTable, guard.release(), freeGuard,
                                          nullptr);
    }
    if (node) g_dbus_node_info_unref(node);
    requestName(connection, kBusName, true);
}

// Requests the name once. If another connection owns it, requests the name plus ".instance" and
// the process id instead, e.g. org.mpris.MediaPlayer2.zorvek.instance4321 for pid 4321. That
// second request has fallback off, so there is no third try.
void MprisPlayer::requestName(GDBusConnection* connection, const std::string& name, bool fallback) {
    g_dbus_connection_call(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The lambda captures nothing so it can serve as a GIO callback; the fallback choice
            // travels as a null or non-null user-data pointer.
            bool fallback = data != nullptr;
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            guint32 reply = 0;
            if (answer) {
                g_variant_get(answer, "(u)", &reply);
                g_variant_unref(answer);
            }
            if (error) g_error_free(error);
            // Another instance has the name: this one takes its own.
            if (answer && reply != kPrimaryOwner && fallback)
                requestName(G_DBUS_CONNECTION(source),
                            std::string(kBusName) + ".instance" + std::to_string(::getpid()), false);
        },
        fallback ? GINT_TO_POINTER(1) : nullptr);
}

void MprisPlayer::nowPlayingChanged() {
    {
        std::lock_guard guard(mutex_);
        // Before start nothing has been exported, so changes are ignored.
        if (!started_) return;
    }
    SessionBus::shared().invoke([this](GDBusConnection* connection) { emitChanges(connection); });
}

void MprisPlayer::emitChanges(GDBusConnection* connection) {
    // Ignored when nothing is exported, or when this is not the connection last exported on.
    if (!export_ || export_->connection != connection) return;
    GVariant* metadata = g_variant_ref_sink(MprisProperties::metadata());
    GVariant* status = g_variant_ref_sink(MprisProperties::playbackStatus());
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    // Only entries that differ go into the signal: a change from Playing to Paused alone sends
    // just PlaybackStatus.
    if (!g_variant_equal(metadata, export_->metadata)) {
        g_variant_builder_add(&changed, "{sv}", "Metadata", metadata);
        any = true;
    }
    if (!g_variant_equal(status, export_->status)) {
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", status);
        any = true;
    }
    g_variant_unref(export_->metadata);
    g_variant_unref(export_->status);
    export_->metadata = metadata;
    export_->status = status;
    if (!any) {
        // The builder was initialised but never ended, so it must be cleared here.
        g_variant_builder_clear(&changed);
        return;
    }
    GVariantBuilder invalidated;
    // PropertiesChanged takes a list of invalidated names; it is sent empty because changed values
    // are sent in full.
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    g_dbus_connection_emit_signal(connection, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, &invalidated), nullptr);
}

}  // namespace platform
