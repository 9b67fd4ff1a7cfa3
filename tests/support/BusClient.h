#pragma once

#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;

namespace testsupport {

// A test's own connection to a bus, dispatched only when the test calls
// iterate(), on the test's thread: what it serves or hears happens there.
class BusClient {
public:
    explicit BusClient(const std::string& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    GDBusConnection* connection() const { return connection_; }
    // Runs what the connection has received so far.
    void iterate();
    // Waits for one answer of the bus: what was sent before (a subscription's
    // match rule) has then reached it.
    void roundTrip();
    // Asks the bus for the name and reports whether it was given.
    bool own(const std::string& name);

    // Runs f with the client's context as the thread's default, so what f
    // registers or subscribes is dispatched by iterate().
    template <typename F>
    void withContext(F&& f) {
        pushContext();
        f();
        popContext();
    }

private:
    void pushContext();
    void popContext();
    GMainContext* context_ = nullptr;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace testsupport
