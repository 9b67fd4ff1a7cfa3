/*
 * Plays the desktop's notification service on a test bus. It registers an object with Notify and
 * GetCapabilities at the service's path, then asks for the service's name; if the name is refused,
 * the object is unregistered and ready() is false. Calls are dispatched only when iterate() runs
 * the client's context. Each Notify is decoded into a Received record appended to received_, and
 * invokeAction sends the ActionInvoked signal to the bus.
 */
#include "support/FakeNotificationServer.h"

#include <gio/gio.h>

namespace testsupport {

namespace {

// Describes the two methods with the argument types of the notification interface; both are
// handled by handleCall.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "</interface></node>";

void handleCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // data is the server's received_ vector, given at registration.
    auto& received = *static_cast<std::vector<FakeNotificationServer::Received>*>(data);
    if (g_strcmp0(method, "Notify") == 0) {
        const gchar *app, *icon, *summary, *body;
        guint32 replaces;
        GVariantIter* actions;
        GVariant* hints;
        gint32 timeout;
        // The &s strings are borrowed from parameters and copied into note; the as iterator and
        // the a{sv} value are owned here and freed below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                      &timeout);
        // The id is the count once this note is stored: the first note gets 1, the second 2, and
        // Notify answers with the same number.
        FakeNotificationServer::Received note{app, summary, body, {}, icon, "", unsigned(received.size() + 1)};
        const gchar* action;
        while (g_variant_iter_next(actions, "&s", &action)) note.actions.push_back(action);
        g_variant_iter_free(actions);
        const gchar* entry = nullptr;
        // desktopEntry stays empty unless the hint is present and is a string.
        if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) note.desktopEntry = entry;
        g_variant_unref(hints);
        received.push_back(note);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", guint32(received.size())));
        return;
    }
    // Any other method, by the introspection only GetCapabilities, answers with an empty
    // capability list.
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE("as"));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &none));
}

const GDBusInterfaceVTable kVTable = {handleCall, nullptr, nullptr, {}};

}  // namespace

FakeNotificationServer::FakeNotificationServer(const std::string& busAddress) : client_(busAddress) {
    if (!client_.connection()) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // Registered under the client's context, so incoming calls run only in iterate().
    client_.withContext([&] {
        registration_ = g_dbus_connection_register_object(client_.connection(), "/org/freedesktop/Notifications",
                                                          node->interfaces[0], &kVTable, &received_, nullptr, nullptr);
    });
    g_dbus_node_info_unref(node);
    // The name is asked for after the object exists, so no call reaches the name before something
    // answers it.
    if (registration_ && !client_.own("org.freedesktop.Notifications")) {
        g_dbus_connection_unregister_object(client_.connection(), registration_);
        registration_ = 0;
    }
}

void FakeNotificationServer::invokeAction(unsigned id, const std::string& key) {
    client_.withContext([&] {
        g_dbus_connection_emit_signal(client_.connection(), nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", guint32(id), key.c_str()), nullptr);
        // Flushes so the signal has left before the call returns.
        g_dbus_connection_flush_sync(client_.connection(), nullptr, nullptr);
    });
}

FakeNotificationServer::~FakeNotificationServer() {
    // Unregistered here, before client_ closes the connection, so no call reaches received_ after
    // the server ends.
    if (registration_) g_dbus_connection_unregister_object(client_.connection(), registration_);
}

}  // namespace testsupport
