#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/ManualCaptureSource.h"
#include "recognition/Record.h"
#include "support/PlatformTest.h"

using platform::AudioSession;

class RecordTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        AudioSession::sharedInstance().reset();
        platform::AudioDevices::shared().setCaptureMaker([this] { return mic; });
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
    EXPECT_EQ(chunks[2][0], '\x03');
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecordTest, AFailedStartIsReportedAndTheRecorderStillExists) {
    mic->failNextStart("device busy");
    Record record(handlers);
    record.start();
    EXPECT_EQ(errors, (std::vector<std::string>{"录音初始化失败"}));
    EXPECT_FALSE(record.isRunning());
    EXPECT_EQ(record.getAveragePower(), platform::kSilenceDb);
    record.stop();  // harmless
}

TEST_F(RecordTest, LevelIsMeteredOnceStarted) {
    Record record(handlers);
    record.start();
    mic->pushConstant(1, 3277);
    EXPECT_NEAR(record.getAveragePower(), -20.0f, 0.05f);
}

TEST_F(RecordTest, StopAndDestructionEndDelivery) {
    {
        Record record(handlers);
        record.start();
        mic->pushConstant(1);
        record.stop();
        EXPECT_EQ(mic->pushConstant(1), 0);
        record.start();
        mic->pushConstant(1);
    }
    EXPECT_FALSE(mic->isRunning());
    EXPECT_EQ(mic->pushConstant(1), 0);
    EXPECT_EQ(chunks.size(), 2u);
}
