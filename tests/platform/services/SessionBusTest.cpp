#include "platform/services/SessionBus.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/PlatformTest.h"
#include "support/PrivateSessionBus.h"

namespace {

using SessionBusTest = testsupport::PlatformTest;

// The services hand work to the bus from the main thread and from their own
// workers at once. Each piece runs once, on the bus thread, in the order its
// thread handed it over, and sees what that thread put into it (under the
// race detector: the hand-off orders the two threads).
TEST_F(SessionBusTest, WorkHandedOverFromTwoThreadsRunsOnceEachInItsOrder) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    auto& session = platform::SessionBus::shared();
    ASSERT_TRUE(pumpUntil([&] { return session.isConnected(); }));

    constexpr int kEach = 500;
    std::mutex mutex;
    std::vector<std::string> ran[2];
    std::atomic<int> done{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<int> onCallerThread{0};
    auto handOver = [&](int which) {
        return std::thread([&, which] {
            for (int i = 0; i < kEach; ++i) {
                std::string label = "work " + std::to_string(which) + "/" + std::to_string(i) + " from its own thread";
                session.invoke([&, which, label](GDBusConnection* connection) {
                    if (!connection || std::this_thread::get_id() == caller) ++onCallerThread;
                    {
                        std::lock_guard guard(mutex);
                        ran[which].push_back(label);
                    }
                    ++done;
                });
            }
        });
    };
    std::thread first = handOver(0);
    std::thread second = handOver(1);
    first.join();
    second.join();
    ASSERT_TRUE(pumpUntil([&] { return done.load() == 2 * kEach; }));

    EXPECT_EQ(onCallerThread.load(), 0);
    std::lock_guard guard(mutex);
    for (int which = 0; which < 2; ++which) {
        ASSERT_EQ(ran[which].size(), std::size_t(kEach));
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(ran[which][i], "work " + std::to_string(which) + "/" + std::to_string(i) + " from its own thread");
    }
}

}  // namespace
