/*
 * Stands in for the desktop's screensaver services on a D-Bus bus. The constructor connects to the
 * given bus address, exports an interface with Inhibit, UnInhibit and SimulateUserActivity at
 * three object paths, and claims both well-known names. It then starts a thread that runs a
 * private main loop to dispatch incoming calls. Every call goes through handle, which records it
 * under the mutex and replies; tests read the record from their own thread through calls or
 * callsOf. Check ready first, since any setup failure leaves the object inert but still
 * destructible.
 */
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rendertest {

// The desktop's screensaver services on a bus: the freedesktop one and
// GNOME's, each answering on a thread of its own (a caller that blocks for
// the answer is answered) and recording every call it gets.
class FakeScreenSaver {
public:
    // One recorded call as handle saw it, handed to tests by value.
    struct Call {
        std::string service;  // the interface called
        std::string method;
        std::vector<std::string> texts;  // the call's text arguments
    };

    // The connection and registrations are made while context_ is this thread's default context,
    // so GDBus later dispatches their callbacks to context_, which only the loop thread runs.
    explicit FakeScreenSaver(const std::string& busAddress) : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            busAddress.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // Stops at the first failure, leaving later paths and names unregistered; the freedesktop
        // interface is served at both of its paths.
        bool ok = connection_ && serve("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver") &&
                  serve("org.freedesktop.ScreenSaver", "/ScreenSaver") &&
                  serve("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver") && own("org.freedesktop.ScreenSaver") &&
                  own("org.gnome.ScreenSaver");
        g_main_context_pop_thread_default(context_);
        // On failure no loop or thread exists and ready_ stays false; the destructor still
        // releases whatever was registered.
        if (!ok) return;
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        // Set only once the thread is started, so a true ready() means calls will be answered.
        ready_ = true;
    }
    // The loop is quit and its thread joined before objects are unregistered and the connection
    // closed, so handle cannot be running while they are released; node infos go last because the
    // registrations refer to their interfaces.
    ~FakeScreenSaver() {
        if (loop_) {
            // Another thread owns context_, so g_main_context_invoke queues the quit there and the
            // loop thread runs it.
            g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            }, loop_);
            thread_.join();
            g_main_loop_unref(loop_);
        }
        for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        for (GDBusNodeInfo* node : nodes_) g_dbus_node_info_unref(node);
        g_main_context_unref(context_);
    }
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

    bool ready() const { return ready_; }
    // Returns a copy taken under the lock, because handle appends from the loop thread.
    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    // Filters a snapshot by method name only, whatever the interface.
    std::vector<Call> callsOf(const std::string& method) const {
        std::vector<Call> out;
        for (auto& call : calls())
            if (call.method == method) out.push_back(call);
        return out;
    }

private:
    // Builds the introspection XML for one interface and registers it at path, with handle as the
    // method callback and this as its user data.
    bool serve(const std::string& interface, const char* path) {
        std::string xml = "<node><interface name='" + interface +
                          "'><method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                          "<arg type='u' direction='out'/></method>"
                          "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
                          "<method name='SimulateUserActivity'/></interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
        if (!node) return false;
        // Kept until destruction because the registration points at node->interfaces[0].
        nodes_.push_back(node);
        // Static because the registration keeps the vtable's address; every registration of every
        // instance shares it.
        static const GDBusInterfaceVTable vtable = {&FakeScreenSaver::handle, nullptr, nullptr, {}};
        guint id = g_dbus_connection_register_object(connection_, path, node->interfaces[0], &vtable, this, nullptr,
                                                     nullptr);
        if (id) registrations_.push_back(id);
        return id != 0;
    }
    // Asks the bus daemon for a well-known name, waiting up to 5000 ms for the answer.
    bool own(const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", name, 4u /* do not queue */),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                      nullptr);
        if (!reply) return false;
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
        return answer == 1;  // the primary owner
    }
    static void handle(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeScreenSaver*>(data);
        // Only string arguments are kept, so UnInhibit's number is dropped and its texts stay
        // empty, while Inhibit's two strings land in order.
        Call call{interface, method, {}};
        for (gsize i = 0; i < g_variant_n_children(parameters); ++i) {
            GVariant* child = g_variant_get_child_value(parameters, i);
            if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING)) call.texts.push_back(g_variant_get_string(child, nullptr));
            g_variant_unref(child);
        }
        {
            std::lock_guard guard(self->mutex_);
            self->calls_.push_back(call);
        }
        // Inhibit answers a fixed cookie of 17 and every other method an empty reply; the call is
        // already recorded before either reply is sent.
        if (call.method == "Inhibit")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 17u));
        else
            g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GMainContext* context_;
    // Stays null when setup failed, which tells the destructor there is no thread to stop.
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::vector<GDBusNodeInfo*> nodes_;
    std::vector<guint> registrations_;
    std::thread thread_;
    bool ready_ = false;
    // Mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace rendertest
