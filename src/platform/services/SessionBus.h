#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform {

// The desktop's session bus, for the services that have a desktop peer
// (notifications, now playing). All bus traffic runs on one thread of its own
// with its own GLib main context, so no call waits on the main thread; what
// the bus asks of the program is posted to the main run loop by the service
// that receives it.
//
// The bus is the one DBUS_SESSION_BUS_ADDRESS names, connected on first use
// without blocking the caller. Where that is unset or the connection fails
// there is no bus: work handed over is dropped and the services keep only
// their records.
class SessionBus {
public:
    using Work = std::function<void(GDBusConnection* connection)>;

    static SessionBus& shared();

    // Replaces the bus with the one at address (nullopt: none). The old
    // connection is closed, with everything exported on it.
    void connectTo(std::optional<std::string> address);

    bool hasBus();       // a bus is named and not known to be gone
    bool isConnected();  // the connection is up

    // Runs work on the bus thread with the connection, once it is up; dropped
    // when there is no bus or the bus is replaced first.
    void invoke(Work work);

    // Called on the bus thread with every new connection (at once, there, if
    // one is up), so a service can export its objects on it.
    void addConnectionObserver(Work observer);

private:
    struct Pending;
    SessionBus();
    ~SessionBus();
    void configureFromEnvironmentLocked();
    void runOnBusThread(std::function<void()> task);
    void runNextTask();
    void connected(std::uint64_t generation, GDBusConnection* connection);
    void closed(std::uint64_t generation);

    std::mutex mutex_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::once_flag threadStarted_;
    std::thread thread_;
    bool configured_ = false;
    bool hasBus_ = false;
    bool connected_ = false;
    std::uint64_t generation_ = 0;
    std::vector<Work> pending_;
    std::vector<std::shared_ptr<Work>> observers_;
    // Tasks on their way to the bus thread. Each is queued and taken under
    // tasksMutex_, so the hand-off between threads is ordered by our own lock;
    // GLib's main context only says when to take the next. Its own locking
    // would do, but is out of the race detector's sight.
    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;
    // Touched on the bus thread only.
    GDBusConnection* connection_ = nullptr;
};

}  // namespace platform
