/*
 * Opens a private GDBus connection to a bus address with its own main context, so its callbacks
 * run only when iterate() drains that context on the test's thread. own and roundTrip make
 * synchronous calls to the bus daemon. The destructor closes the connection, then drains the
 * context before releasing it.
 */
#include "support/BusClient.h"

#include <gio/gio.h>

namespace testsupport {

BusClient::BusClient(const std::string& address) : context_(g_main_context_new()) {
    // The connection is made while context_ is the thread default, so what it receives is
    // dispatched on context_, not on the process's main context.
    withContext([&] {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        // On failure connection_ stays null; roundTrip then does nothing and own returns false.
        if (error) g_error_free(error);
    });
    // Keeps the test process running if the bus closes this connection.
    if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
}

BusClient::~BusClient() {
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // Runs what the close left pending on the context before the context is released.
    iterate();
    g_main_context_unref(context_);
}

void BusClient::pushContext() { g_main_context_push_thread_default(context_); }
void BusClient::popContext() { g_main_context_pop_thread_default(context_); }

void BusClient::iterate() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

void BusClient::roundTrip() {
    if (!connection_) return;
    // The bus answers in order, so once GetId returns, anything sent earlier has reached it.
    GVariant* answer = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (answer) g_variant_unref(answer);
}

bool BusClient::own(const std::string& name) {
    if (!connection_) return false;
    // With do-not-queue, a name already held elsewhere is refused rather than waited for.
    GVariant* answer = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "RequestName",
                                                   g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
                                                   G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!answer) return false;
    guint32 reply = 0;
    g_variant_get(answer, "(u)", &reply);
    g_variant_unref(answer);
    return reply == 1;  // primary owner
}

}  // namespace testsupport
