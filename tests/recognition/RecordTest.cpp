/*
 * Exercises Record against a ManualCaptureSource that the fixture hands to the platform's capture
 * maker, collecting every chunk, its flag and every error through Record::Handlers. Each test
 * starts and ends with a reset AudioSession and capture maker, so session settings and a previous
 * capture cannot leak between tests. The last test builds a capture with its own thread and an
 * owner reached only through RecordSingleton's delegate. With these it checks that when the final
 * reference to the Record is dropped on that thread, the capture is still destroyed on some other
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/ManualCaptureSource.h"
#include "recognition/Record.h"
#include "recognition/RecordSingleton.h"
#include "recognition/SingletonDelegate.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

using platform::AudioSession;

class RecordTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        AudioSession::sharedInstance().reset();
        // The maker returns the same `mic` on every call, so whatever capture Record opens is the
        // one the test pushes audio into.
        platform::AudioDevices::shared().setCaptureMaker([this] { return mic; });
        // The third argument is stored beside each chunk; the first test expects it to be true
        // exactly when `recording` was false at delivery.
        handlers.onData = [this](const std::uint8_t* b, std::size_t n, bool notRecording) {
            chunks.emplace_back(reinterpret_cast<const char*>(b), n);
            flags.push_back(notRecording);
        };
        handlers.onError = [this](const std::string& m) { errors.push_back(m); };
        handlers.isRecording = [this] { return recording.load(); };
    }
    void TearDown() override {
        platform::AudioDevices::shared().reset();
        AudioSession::sharedInstance().reset();
        PlatformTest::TearDown();
    }
    std::shared_ptr<platform::ManualCaptureSource> mic = std::make_shared<platform::ManualCaptureSource>();
    Record::Handlers handlers;
    std::vector<std::string> chunks;
    std::vector<bool> flags;
    std::vector<std::string> errors;
    // Atomic because the capture may read it through isRecording while the test flips it between
    // pushes.
    std::atomic<bool> recording{true};
};

TEST_F(RecordTest, StartSetsUpTheSessionAndHandsOnEveryChunk) {
    Record record(handlers);
    EXPECT_FALSE(record.isRunning());  // made, not started
    record.start();
    auto& session = AudioSession::sharedInstance();
    EXPECT_EQ(session.category(), AudioSession::Category::PlayAndRecord);
    EXPECT_TRUE(session.options().mixWithOthers);
    EXPECT_TRUE(session.speakerOverride());
    mic->pushNumbered(2);
    recording = false;
    mic->pushNumbered(1);
    ASSERT_EQ(chunks.size(), 3u);
    for (auto& c : chunks) EXPECT_EQ(c.size(), Record::kFrameSize);
    // The third chunk starts with byte 3, so chunk numbering carries on across separate
    // pushNumbered calls.
    EXPECT_EQ(chunks[2][0], '\x03');
    // Two chunks pushed while recording, then one after `recording` went false, give false, false,
    // true.
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecordTest, AFailedStartIsReportedAndTheRecorderStillExists) {
    mic->failNextStart("device busy");
    Record record(handlers);
    record.start();
    // The capture's own message "device busy" is not passed on; the handler receives a fixed
    // message instead.
    EXPECT_EQ(errors, (std::vector<std::string>{"录音初始化失败"}));
    EXPECT_FALSE(record.isRunning());
    // With no capture running, the level falls back to platform::kSilenceDb.
    EXPECT_EQ(record.getAveragePower(), platform::kSilenceDb);
    record.stop();  // harmless
}

TEST_F(RecordTest, LevelIsMeteredOnceStarted) {
    Record record(handlers);
    record.start();
    // 3277 is about a tenth of full scale (32767), and 20·log10(0.1) = -20 dB, hence the expected
    // level.
    mic->pushConstant(1, 3277);
    EXPECT_NEAR(record.getAveragePower(), -20.0f, 0.05f);
}

TEST_F(RecordTest, StopAndDestructionEndDelivery) {
    {
        Record record(handlers);
        record.start();
        mic->pushConstant(1);
        record.stop();
        // Once stopped, a push reaches nobody and reports 0.
        EXPECT_EQ(mic->pushConstant(1), 0);
        record.start();
        mic->pushConstant(1);
    }
    // Leaving the scope destroys the restarted Record, and with it the capture stops; only the two
    // pushes made while started were delivered.
    EXPECT_FALSE(mic->isRunning());
    EXPECT_EQ(mic->pushConstant(1), 0);
    EXPECT_EQ(chunks.size(), 2u);
}

namespace {

// A capture with a thread of its own, like the device and file captures. Such
// a thread cannot join itself: destroyed on its own thread, the real ones
// abort the process; this one notes it instead.
class ThreadedCapture final : public platform::CaptureSource {
public:
    // Held through shared_ptr by both the capture and its thread, so the thread can still use it
    // after the capture object is gone or has detached it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        // Chunks asked for by deliverOne and not yet handed to the handler.
        int pending = 0;
        bool stopRequested = false;
        ChunkHandler onChunk;
        std::atomic<bool> destroyed{false};
        std::atomic<bool> destroyedOnOwnThread{false};
    };

    explicit ThreadedCapture(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    // If the last owner lets go on the capture's own thread, joining would deadlock, so the thread
    // is detached and the fact noted for the test.
    ~ThreadedCapture() override {
        stop();
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                shared_->destroyedOnOwnThread = true;
                thread_.detach();
            } else {
                thread_.join();
            }
        }
        shared_->destroyed = true;
    }
    bool start(ChunkHandler onChunk, ErrorHandler) override {
        shared_->onChunk = std::move(onChunk);
        // `shared` is captured by value so the worker keeps the state alive however the capture
        // object ends.
        thread_ = std::thread([shared = shared_] {
            std::unique_lock lock(shared->mutex);
            for (;;) {
                shared->wake.wait(lock, [&] { return shared->stopRequested || shared->pending > 0; });
                if (shared->stopRequested) return;
                --shared->pending;
                // The handler is copied and the mutex released before calling it, because the
                // handler may block at the Gate or destroy this capture, and stop() needs the
                // mutex.
                auto handler = shared->onChunk;
                lock.unlock();
                std::uint8_t chunk[platform::kCaptureChunkBytes] = {};
                handler(chunk, sizeof chunk);
                lock.lock();
            }
        });
        return true;
    }
    void stop() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stopRequested = true;
        }
        shared_->wake.notify_all();
        // A thread cannot join itself, so stop() called from within a chunk handler only signals.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }
    // True from start() until the thread is joined or detached.
    bool isRunning() const override { return thread_.joinable(); }
    std::string lastError() const override { return {}; }
    void setMeteringEnabled(bool) override {}
    float averagePowerDb() const override { return platform::kSilenceDb; }

    void deliverOne() {
        {
            std::lock_guard lock(shared_->mutex);
            ++shared_->pending;
        }
        shared_->wake.notify_all();
    }

private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Holds a chunk in the handler until the test says so.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool inHandler = false;
    bool open = false;
};

// Owns its Record the way the engine does, and is reached from the capture
// through the process-wide recorder state's weak delegate.
class OwnerOfTheMicrophone : public SingletonDelegate {
public:
    explicit OwnerOfTheMicrophone(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    // Tells the test a chunk has arrived, then keeps the capture thread inside the handler until
    // the test opens the gate.
    void NotifyDataReceived(const std::uint8_t*, std::size_t, bool) override {
        std::unique_lock lock(gate_->mutex);
        gate_->inHandler = true;
        gate_->changed.notify_all();
        gate_->changed.wait(lock, [this] { return gate_->open; });
    }
    void NotifyError(const std::string&) override {}

    // Owned here, so destroying the owner destroys the Record and, through it, the capture.
    std::unique_ptr<Record> record;

private:
    std::shared_ptr<Gate> gate_;
};

}  // namespace

// The owner lets go while a chunk is on its way: the last reference, and the
// Record with it, goes on the capture thread, which must not end up
// destroying its own capture.
TEST_F(RecordTest, TheLastReferenceDroppedOnTheCaptureThreadLetsTheCaptureGoElsewhere) {
    auto shared = std::make_shared<ThreadedCapture::Shared>();
    auto capture = std::make_shared<ThreadedCapture>(shared);
    // Kept raw because the shared_ptr is moved into the Record below.
    auto* source = capture.get();
    auto gate = std::make_shared<Gate>();

    auto owner = std::make_shared<OwnerOfTheMicrophone>(gate);
    Record::Handlers routed;
    // Data goes through RecordSingleton, which passes it to its current delegate, the owner.
    routed.onData = [](const std::uint8_t* b, std::size_t n, bool flag) {
        RecordSingleton::getInstance()->getData(b, n, flag);
    };
    owner->record = std::make_unique<Record>(routed, std::move(capture));
    RecordSingleton::getInstance()->setDelegate(owner);
    owner->record->start();

    source->deliverOne();
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, testsupport::realTimeBound(std::chrono::seconds(10)),
                                           [&] { return gate->inHandler; }));
    }
    std::weak_ptr<OwnerOfTheMicrophone> ownerGone = owner;
    // The test's reference is gone, so only the capture thread, still inside NotifyDataReceived,
    // keeps the owner alive.
    owner.reset();  // the capture thread now holds the last reference
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    // Opening the gate lets the handler return; the capture thread then drops the last reference,
    // taking owner, Record and capture down with it.
    gate->changed.notify_all();

    ASSERT_TRUE(pumpUntil([&] { return shared->destroyed.load(); }));
    EXPECT_TRUE(ownerGone.expired());
    // The capture was destroyed off its own thread, so it could be joined rather than detached.
    EXPECT_FALSE(shared->destroyedOnOwnThread.load());
    // Clears the singleton's delegate so later tests start with none.
    RecordSingleton::getInstance()->setDelegate({});
}
