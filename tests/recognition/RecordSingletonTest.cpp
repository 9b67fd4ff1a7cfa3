#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recognition/RecordSingleton.h"
#include "support/PlatformTest.h"

namespace {

struct Receiver : SingletonDelegate {
    std::vector<std::string> chunks;
    std::vector<std::string> errors;
    void NotifyDataReceived(const std::uint8_t* bytes, std::size_t length, bool) override {
        chunks.emplace_back(reinterpret_cast<const char*>(bytes), length);
    }
    void NotifyError(const std::string& message) override { errors.push_back(message); }
};

class RecordSingletonTest : public testsupport::PlatformTest {
protected:
    void TearDown() override {
        auto recorder = RecordSingleton::getInstance();
        recorder->setDelegate({});
        recorder->setIsRecording(false);
        PlatformTest::TearDown();
    }
};

TEST_F(RecordSingletonTest, OneSharedObject) {
    EXPECT_EQ(RecordSingleton::getInstance(), RecordSingleton::getInstance());
}

TEST_F(RecordSingletonTest, ChunksAndErrorsGoToTheCurrentDelegateOnly) {
    auto recorder = RecordSingleton::getInstance();
    const std::uint8_t bytes[3] = {1, 2, 3};
    recorder->getData(bytes, 3, false);  // nobody listening yet: dropped
    recorder->getError("lost");

    auto first = std::make_shared<Receiver>();
    auto second = std::make_shared<Receiver>();
    recorder->setDelegate(first);
    recorder->getData(bytes, 3, false);
    recorder->setDelegate(second);  // the next engine that opens the microphone
    recorder->getData(bytes, 2, true);
    recorder->getError("录音初始化失败");
    EXPECT_EQ(first->chunks, (std::vector<std::string>{"\x01\x02\x03"}));
    EXPECT_EQ(second->chunks, (std::vector<std::string>{"\x01\x02"}));
    EXPECT_EQ(second->errors, (std::vector<std::string>{"录音初始化失败"}));

    // Not retained: a delegate that went away receives nothing and breaks nothing.
    second.reset();
    recorder->getData(bytes, 3, false);
    EXPECT_EQ(first->chunks.size(), 1u);
}

TEST_F(RecordSingletonTest, VolumeIsZeroUnlessRecording) {
    auto recorder = RecordSingleton::getInstance();
    EXPECT_EQ(recorder->getVolume(-3.0f), 0.0f);
    recorder->setIsRecording(true);
    struct Case { float db; float value; };
    for (auto c : {Case{-100.0f, 0.0f}, Case{-40.0f, 0.100f}, Case{-20.0f, 0.319f}, Case{-3.0f, 0.851f},
                   Case{0.0f, 1.0f}, Case{6.0f, 1.0f}})
        EXPECT_NEAR(recorder->getVolume(c.db), c.value, 0.002) << c.db;
}

// Engines on different threads may reach for the microphone at the same
// moment; each has its own lock, so the claim alone decides: while one holds
// it, no other claim succeeds. Each thread claims over and over without
// waiting for the others, so the test's work is a fixed number of claims,
// whatever else the machine is doing (rounds in step would cost a wake-up of
// every thread per round, which a busy machine makes take minutes).
TEST_F(RecordSingletonTest, OfThreadsClaimingTogetherExactlyOneTakesTheMicrophone) {
    auto recorder = RecordSingleton::getInstance();
    constexpr int kThreads = 4;
    constexpr int kClaims = 1000000;
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<long> taken{0};
    std::atomic<int> ready{0};
    std::vector<std::jthread> claimers;
    for (int t = 0; t < kThreads; ++t) {
        claimers.emplace_back([&] {
            // Start together, so the claims overlap from the first one.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kClaims; ++i) {
                if (!recorder->claimRecording()) continue;
                if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
                taken.fetch_add(1);
                holders.fetch_sub(1);
                recorder->setIsRecording(false);
            }
        });
    }
    claimers.clear();
    EXPECT_EQ(overlaps.load(), 0) << "two claimers held the microphone at once";
    EXPECT_GT(taken.load(), 0);
}

TEST_F(RecordSingletonTest, CarriesTheDeviceIdentifierAndListeningStart) {
    auto recorder = RecordSingleton::getInstance();
    recorder->setUuid("0123456789abcdef0123456789abcdef");
    recorder->setLastTime("2023-11-14 22:13:20.123");
    EXPECT_EQ(recorder->uuid(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(recorder->lastTime(), "2023-11-14 22:13:20.123");
}

}  // namespace
