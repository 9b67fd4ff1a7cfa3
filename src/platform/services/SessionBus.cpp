/*
 * Keeps one process-wide session bus connection, served by a GLib main context and loop on a
 * thread that starts on first use. Callers on any thread post closures through runOnBusThread,
 * which queues them in tasks_ and wakes the context once per task. A generation counter is bumped
 * by the environment read and by each connectTo, and it tags every connect attempt and every
 * invoke, so results and work meant for a replaced bus are dropped under mutex_. Work handed over
 * before the connection is up waits in pending_ and runs after the observers once connected
 * succeeds; a failed connect, a close or a replacement discards it.
 */
#include "platform/services/SessionBus.h"

#include <gio/gio.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// Data key under which each connection carries the generation it belongs to, read back by its
// closed handler.
constexpr const char* kGenerationKey = "zorvek-bus-generation";

// Owned by the heap across the asynchronous connect; the completion callback takes ownership back,
// so it is freed once whatever the result.
struct ConnectAttempt {
    SessionBus* bus;
    std::uint64_t generation;
};

}  // namespace

// Built on first call and destroyed at exit, when the destructor joins the bus thread if one was
// started.
SessionBus& SessionBus::shared() {
    static SessionBus bus;
    return bus;
}

// Nothing runs this loop until the first runOnBusThread starts the thread.
SessionBus::SessionBus() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

SessionBus::~SessionBus() {
    if (thread_.joinable()) {
        // Quit from inside the loop, so a loop not yet running cannot miss it.
        runOnBusThread([loop = loop_] { g_main_loop_quit(loop); });
        thread_.join();
    }
    // After the join no other thread can reach connection_, so its last reference is dropped here.
    if (connection_) g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void SessionBus::runOnBusThread(std::function<void()> task) {
    // The thread starts with the first bus: a program without one runs none.
    std::call_once(threadStarted_, [this] {
        // The context is pushed as the thread default, so asynchronous GIO calls started in tasks
        // report back on this same thread.
        thread_ = std::thread([context = context_, loop = loop_] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
    });
    // On the bus thread itself the task runs at once, as before any queue.
    if (g_main_context_is_owner(context_)) {
        task();
        return;
    }
    {
        // Queued before the source is added, so the source's runNextTask always finds a task.
        std::lock_guard guard(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    // One source per task, each taking the oldest, so tasks posted from
    // several threads run once each in the order they were queued.
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer bus) {
            // Each source takes one task and removes itself, so it runs only once.
            static_cast<SessionBus*>(bus)->runNextTask();
            return gboolean(G_SOURCE_REMOVE);
        },
        this, nullptr);
}

// The task is moved out and run after the lock is released, so a task may post further tasks
// without blocking on tasksMutex_.
void SessionBus::runNextTask() {
    std::function<void()> task;
    {
        std::lock_guard guard(tasksMutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
}

// Callers hold mutex_. configured_ limits this to one read, and connectTo sets it, so the
// environment never overrides an explicit address.
void SessionBus::configureFromEnvironmentLocked() {
    if (configured_) return;
    configured_ = true;
    const char* address = std::getenv(kAddressVariable);
    // Unset or empty: hasBus_ stays false and invoke drops work.
    if (!address || !*address) return;
    // Connecting is started here and finished on the bus thread.
    std::string text = address;
    std::uint64_t generation = ++generation_;
    // Set before the connection exists, so invoke queues work in pending_ meanwhile.
    hasBus_ = true;
    runOnBusThread([this, text, generation] {
        auto attempt = std::make_unique<ConnectAttempt>(ConnectAttempt{this, generation});
        g_dbus_connection_new_for_address(
            text.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                // Adopted at once so the attempt is freed on every path.
                std::unique_ptr<ConnectAttempt> attempt(static_cast<ConnectAttempt*>(data));
                GError* error = nullptr;
                GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
                // A failure reaches connected as a null connection, which it treats as no bus.
                if (error) g_error_free(error);
                attempt->bus->connected(attempt->generation, connection);
            },
            attempt.release());
    });
}

void SessionBus::connectTo(std::optional<std::string> address) {
    std::uint64_t generation;
    {
        std::lock_guard guard(mutex_);
        configured_ = true;
        // The new generation makes connect results still in flight and invoke tasks already posted
        // for the old bus be ignored.
        generation = ++generation_;
        hasBus_ = address.has_value();
        connected_ = false;
        pending_.clear();
    }
    runOnBusThread([this, address, generation] {
        if (connection_) {
            GDBusConnection* old = connection_;
            connection_ = nullptr;
            // Closing synchronously fires the old connection's closed signal with its old
            // generation, which no longer matches, so the new bus's state is left alone.
            g_dbus_connection_close_sync(old, nullptr, nullptr);
            g_object_unref(old);
        }
        // nullopt stops after the close; hasBus_ is already false.
        if (!address) return;
        GError* error = nullptr;
        // On the bus thread, so the wait is that thread's only.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address->c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error) g_error_free(error);
        connected(generation, connection);
    });
}

void SessionBus::connected(std::uint64_t generation, GDBusConnection* connection) {
    std::vector<Work> pending;
    std::vector<std::shared_ptr<Work>> observers;
    {
        std::lock_guard guard(mutex_);
        // A stale result belongs to a replaced bus and is released without being used.
        if (generation != generation_) {
            if (connection) g_object_unref(connection);
            return;
        }
        // Failed connect: no bus, and waiting work is discarded.
        if (!connection) {
            hasBus_ = false;
            pending_.clear();
            return;
        }
        connected_ = true;
        // Work and observers are taken under the lock but called after it, so they may call invoke
        // or addConnectionObserver without blocking on mutex_.
        pending.swap(pending_);
        observers = observers_;
    }
    connection_ = connection;
    // Losing the bus must not end the process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // The connection carries its generation as a plain number and the handler
    // holds only the bus, so nothing is left for GLib to free: it drops the
    // handler on whichever thread lets the connection go, out of our sight.
    static_assert(sizeof(gpointer) >= sizeof(std::uint64_t));
    g_object_set_data(G_OBJECT(connection), kGenerationKey,
                      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(generation)));
    g_signal_connect(connection, "closed",
                     G_CALLBACK(+[](GDBusConnection* closedConnection, gboolean, GError*, gpointer bus) {
                         auto generation = reinterpret_cast<std::uintptr_t>(
                             g_object_get_data(G_OBJECT(closedConnection), kGenerationKey));
                         static_cast<SessionBus*>(bus)->closed(generation);
                     }),
                     this);
    // Observers run before pending work, so work queued early sees whatever the observers
    // exported.
    for (auto& observer : observers) (*observer)(connection);
    for (auto& work : pending) work(connection);
}

void SessionBus::closed(std::uint64_t generation) {
    std::lock_guard guard(mutex_);
    // Only the current connection's close marks the bus gone.
    if (generation != generation_) return;
    hasBus_ = false;
    connected_ = false;
    pending_.clear();
}

bool SessionBus::hasBus() {
    std::lock_guard guard(mutex_);
    configureFromEnvironmentLocked();
    return hasBus_;
}

bool SessionBus::isConnected() {
    std::lock_guard guard(mutex_);
    configureFromEnvironmentLocked();
    return connected_;
}

// Three cases: no bus drops work, a bus still connecting queues it, and a live bus gets it posted
// with the current generation.
void SessionBus::invoke(Work work) {
    std::uint64_t generation;
    {
        std::lock_guard guard(mutex_);
        configureFromEnvironmentLocked();
        if (!hasBus_) return;
        if (!connected_) {
            pending_.push_back(std::move(work));
            return;
        }
        generation = generation_;
    }
    runOnBusThread([this, work = std::move(work), generation] {
        {
            std::lock_guard guard(mutex_);
            // Rechecked on the bus thread, since the bus may be replaced or closed between posting
            // and running.
            if (generation != generation_ || !connected_) return;
        }
        if (connection_) work(connection_);
    });
}

void SessionBus::addConnectionObserver(Work observer) {
    // Shared, so the list and the immediate invoke call the same callable.
    auto shared = std::make_shared<Work>(std::move(observer));
    bool up;
    {
        std::lock_guard guard(mutex_);
        configureFromEnvironmentLocked();
        observers_.push_back(shared);
        up = connected_;
    }
    // A connection already up gets this observer once through invoke; otherwise connected calls it
    // later.
    if (up) invoke([shared](GDBusConnection* connection) { (*shared)(connection); });
}

}  // namespace platform
