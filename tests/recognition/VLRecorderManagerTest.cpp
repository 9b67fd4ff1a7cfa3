#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "common/TimeUtils.h"
#include "recognition/HttpZorvekClient.h"
#include "recognition/HttpZorvekWorker.h"
#include "recognition/VLManualRecognizer.h"
#include "support/RealTimeBound.h"

using namespace enginetest;
using standin::RecognitionService;

namespace {

class VLRecorderManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RecognitionService::Script script;
        script.songs = nlohmann::json::array({sessiontest::song("Found")});
        service().setScript(script);
    }

    // Lets queued main-queue work run for a moment (for checks that nothing came).
    void settle() { pumpUntil([] { return false; }, 0.2); }

    std::size_t documentCount() {
        auto dir = platform::Directories::standard().documents();
        return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    }
};

TEST_F(VLRecorderManagerTest, IdleKeepsTheLastFiftyChunksAndAnOfflineRunRecordsThem) {
    manager->startRecord();
    EXPECT_TRUE(RecordSingleton::getInstance()->isRecording());
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
    pushCoded(1, 160);  // 10 s of idle capture
    EXPECT_EQ(manager->preRollChunks(), 50u);

    onHighQueue([this] { manager->startManualRecognize(false); });
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeManual);
    EXPECT_FALSE(manager->netAvaliable());
    EXPECT_EQ(manager->manualClient(), nullptr) << "no network, no session";
    const std::string name = manager->fileName();
    EXPECT_EQ(name, "1700000000.000000.caf");
    pushCoded(161, 170);

    onHighQueue([this] { manager->stopManualRecognize(); });
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
    EXPECT_EQ(manager->preRollChunks(), 0u);
    pushCoded(171, 175);  // a new pre-roll; the file no longer grows
    EXPECT_EQ(manager->preRollChunks(), 5u);
    onHighQueue([this] { manager->stopManualRecognize(); });  // once per run

    ASSERT_TRUE(pumpUntil([this] { return listener->savedCount() == 1; }));
    settle();
    EXPECT_EQ(listener->saved, (std::vector<std::pair<std::string, bool>>{{name, true}}));
    EXPECT_EQ(listener->savedOnMain, std::vector<bool>{true});
    EXPECT_TRUE(listener->results.empty());
    EXPECT_TRUE(service().sessions().empty());
    EXPECT_TRUE(sameAudio(readDocument(name), codedChunks(111, 170))) << "the last 50 chunks, oldest first, then the live ones";
}

// A tap sends as header whatever the pre-roll gathered (up to 50 chunks),
// then the live chunks; the service receives every chunk once, in order, and
// the file holds exactly the same audio.
TEST_F(VLRecorderManagerTest, HeaderThenLiveChunksReachTheServiceAndTheFile) {
    struct Case { std::size_t idleChunks, headerChunks; };
    std::size_t next = 1;
    std::size_t runs = 0;
    for (Case c : {Case{160, 50}, Case{20, 20}, Case{0, 0}}) {
        SCOPED_TRACE(c.idleChunks);
        advance(1);  // a new file name per run
        manager->startRecord();
        pushCoded(next, next + c.idleChunks - 1);
        next += c.idleChunks;
        onHighQueue([this] { manager->startManualRecognize(true); });
        ASSERT_NE(manager->manualClient(), nullptr);
        const std::size_t first = next - c.headerChunks;
        pushCoded(next, next + 39);  // 2.5 s live
        next += 40;
        onHighQueue([this] { manager->stopManualRecognize(); });
        ++runs;
        ASSERT_TRUE(pumpUntil([&] { return listener->resultCount() == runs && listener->savedCount() == runs; }));
        EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
        // Released once the answer's delivery has returned.
        EXPECT_TRUE(pumpUntil([this] { return manager->manualClient() == nullptr; }));

        EXPECT_EQ(sessiontest::SessionTest::parse(listener->results.back()), nlohmann::json::array({sessiontest::song("Found")}));
        EXPECT_TRUE(listener->resultsOnMain.back());
        EXPECT_EQ(listener->saved.back(), std::make_pair(manager->fileName(), false));

        const std::string sent = codedChunks(first, next - 1);
        EXPECT_TRUE(sameAudio(readDocument(manager->fileName()), sent));
        auto session = service().sessions().back();
        EXPECT_EQ(session.appKey, AppSettings::value("keys.recognition_app_key"));
        EXPECT_EQ(session.pcm.size(), sent.size() / 320 * 320) << "every whole frame, once";
        EXPECT_EQ(matchingChunks(session.pcm, first), session.pcm.size() / kChunk);
        if (c.headerChunks) {
            // The header travels alone in the first audio request.
            ASSERT_GE(session.commands.size(), 2u);
            EXPECT_EQ(session.commands[1].cmd, "resume");
        }
        manager->stopRecord();
    }
    EXPECT_TRUE(service().rejections().empty());
}

TEST_F(VLRecorderManagerTest, AnAnswerAlreadyThereAtTheHeaderStopsTheRunBeforeTheFirstLiveChunk) {
    RecognitionService::Script script;
    script.songs = nlohmann::json::array({sessiontest::song("Early")});
    script.answerAt = RecognitionService::AnswerAt::LongPoll;  // at once
    service().setScript(script);

    manager->startRecord();
    pushCoded(1, 60);
    onHighQueue([this] { manager->startManualRecognize(true); });
    auto client = manager->manualClient()->client();
    ASSERT_TRUE(pumpUntil([&] { return client->worker() && client->worker()->isHasResult(); }));

    pushCoded(61, 61);  // carries the header, whose sending reports the answer
    ASSERT_TRUE(pumpUntil([this] { return listener->resultCount() == 1 && listener->savedCount() == 1; }));
    EXPECT_EQ(sessiontest::SessionTest::parse(listener->results[0]), script.songs);
    EXPECT_TRUE(sameAudio(readDocument(manager->fileName()), codedChunks(11, 60))) << "the live chunk is neither written nor sent";
}

TEST_F(VLRecorderManagerTest, ACaptureErrorIsReportedAtTheNextManualStartInsteadOfARun) {
    mic->failNextStart("device busy");
    manager->startRecord();
    EXPECT_TRUE(listener->errors.empty()) << "held until a manual start";
    onHighQueue([this] { manager->startManualRecognize(true); });
    EXPECT_EQ(listener->errors, std::vector<std::string>{"录音初始化失败"});
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
    EXPECT_EQ(manager->manualClient(), nullptr);
    EXPECT_EQ(service().arrivals("start"), 0u);
}

TEST_F(VLRecorderManagerTest, NothingStartsWhileTheMicrophoneIsOff) {
    onHighQueue([this] { manager->startManualRecognize(true); });
    manager->startAutoRecognize();
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
    EXPECT_EQ(manager->manualClient(), nullptr);
    EXPECT_EQ(manager->autoClient(), nullptr);
    onHighQueue([this] { manager->stopManualRecognize(); });
    settle();
    EXPECT_EQ(listener->savedCount() + listener->resultCount() + listener->errors.size(), 0u);
    EXPECT_EQ(service().arrivals("start"), 0u);
    EXPECT_EQ(manager->getAveragePower(), 0.0f);
}

TEST_F(VLRecorderManagerTest, ASecondManagerDoesNotTakeARunningMicrophone) {
    manager->startRecord();
    auto other = VLRecorderManager::create();
    other->startRecord();
    pushCoded(1, 3);
    EXPECT_EQ(manager->preRollChunks(), 3u);
    EXPECT_EQ(other->preRollChunks(), 0u);
    EXPECT_EQ(mic->startCount(), 1);
}

TEST_F(VLRecorderManagerTest, CancelDeliversNothingAndLeavesTheEngineIdle) {
    for (bool network : {true, false}) {
        SCOPED_TRACE(network);
        advance(1);
        manager->startRecord();
        pushCoded(1, 10);
        onHighQueue([&] { manager->startManualRecognize(network); });
        pushCoded(11, 15);
        onHighQueue([this] { manager->cancelManualRecognize(); });
        EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
        EXPECT_EQ(manager->manualClient(), nullptr);
        EXPECT_EQ(manager->preRollChunks(), 0u);
        onHighQueue([this] { manager->stopManualRecognize(); });  // nothing left to stop
        settle();
        EXPECT_EQ(listener->resultCount() + listener->savedCount(), 0u);
        manager->stopRecord();
    }
}

// The listening screen queues a cancel and the next start back to back. The
// cancelled run's stop is still under way: whenever it finishes, it delivers
// nothing and leaves the new run alone.
TEST_F(VLRecorderManagerTest, ACancelledRunsLateStopNeitherDeliversNorTouchesTheNextRun) {
    enum class Moment { StopWaitsOnTheService, AnswerWaitsForTheMainThread };
    for (Moment moment : {Moment::StopWaitsOnTheService, Moment::AnswerWaitsForTheMainThread}) {
        SCOPED_TRACE(static_cast<int>(moment));
        const auto stops = service().arrivals("stop");
        RecognitionService::Script first;
        first.songs = nlohmann::json::array({sessiontest::song("First")});
        service().setScript(first);
        if (moment == Moment::StopWaitsOnTheService) service().fault("stop", RecognitionService::Fault::Hold, 1);
        listener->results.clear();
        advance(1);
        manager->startRecord();
        pushCoded(1, 20);
        onHighQueue([this] { manager->startManualRecognize(true); });
        pushCoded(21, 40);
        auto clientA = manager->manualClient()->client();
        std::weak_ptr<VLManualRecognizer> oldRecognizer = manager->manualClient();
        onHighQueue([this] { manager->stopManualRecognize(); });
        if (moment == Moment::StopWaitsOnTheService) {
            ASSERT_TRUE(pumpUntil([&] { return service().arrivals("stop") == stops + 1; }));
        } else {
            // The main loop is not pumped: the answer is taken and waits to be
            // handed over on the main thread.
            const auto deadline =
                std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(10));
            while (clientA->worker() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(clientA->worker(), nullptr);
        }

        RecognitionService::Script second;
        second.songs = nlohmann::json::array({sessiontest::song("Second")});
        service().setScript(second);
        // The new run gets a file of its own (the loop is not run meanwhile).
        clock->setSecondsSince1970(clock->secondsSince1970() + 0.5);
        onHighQueue([this] {
            manager->cancelManualRecognize();
            manager->startManualRecognize(true);
        });
        ASSERT_NE(manager->manualClient(), nullptr) << "the new run started";
        pushCoded(41, 50);
        // The cancelled run's stop finishes while the new run records: its
        // session ends and it lets go of its recogniser, the last thing it does.
        service().releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return oldRecognizer.expired(); }));
        EXPECT_NE(manager->manualClient(), nullptr) << "the new run is still the current one";
        pushCoded(51, 60);
        EXPECT_EQ(manager->recType(), VLRecorderManager::kModeManual);
        onHighQueue([this] { manager->stopManualRecognize(); });
        ASSERT_TRUE(pumpUntil([this] { return listener->resultCount() >= 1 && manager->manualClient() == nullptr; }));
        settle();
        EXPECT_EQ(listener->resultCount(), 1u);
        if (!listener->results.empty()) {
            EXPECT_EQ(sessiontest::SessionTest::parse(listener->results[0]), second.songs);
        }
        EXPECT_TRUE(sameAudio(readDocument(manager->fileName()), codedChunks(41, 60))) << "the new run kept recording";
        onHighQueue([this] { manager->cancelManualRecognize(); });
        manager->stopRecord();
    }
}

TEST_F(VLRecorderManagerTest, AfterAnAnsweredRunAnOfflineRunReportsItsFileOnceAtItsStop) {
    manager->startRecord();
    pushCoded(1, 20);
    onHighQueue([this] { manager->startManualRecognize(true); });
    pushCoded(21, 40);
    onHighQueue([this] { manager->stopManualRecognize(); });
    ASSERT_TRUE(pumpUntil([this] { return listener->resultCount() == 1 && listener->savedCount() == 1; }));
    ASSERT_TRUE(pumpUntil([this] { return manager->manualClient() == nullptr; }));  // the run is released
    const std::string networked = manager->fileName();

    advance(2.5);
    pushCoded(41, 50);
    onHighQueue([this] { manager->startManualRecognize(false); });
    pushCoded(51, 60);
    settle();
    EXPECT_EQ(listener->savedCount(), 1u) << "nothing reported before the stop";
    onHighQueue([this] { manager->stopManualRecognize(); });
    ASSERT_TRUE(pumpUntil([this] { return listener->savedCount() == 2; }));
    settle();
    EXPECT_EQ(listener->saved, (std::vector<std::pair<std::string, bool>>{{networked, false},
                                                                           {"1700000002.500000.caf", true}}));
    EXPECT_EQ(listener->resultCount(), 1u);
    EXPECT_TRUE(sameAudio(readDocument("1700000002.500000.caf"), codedChunks(41, 60)));
}

TEST_F(VLRecorderManagerTest, AutomaticListeningLeavesThePreRollAndWritesNoFile) {
    manager->startRecord();
    pushCoded(1, 20);
    clock->setSecondsSince1970(1700000000.25);
    manager->startAutoRecognize();
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeAuto);
    EXPECT_EQ(RecordSingleton::getInstance()->lastTime(), TimeUtils::format(1700000000, "yyyy-MM-dd HH:mm:ss") + ".250");
    pushCoded(21, 50);
    EXPECT_EQ(manager->preRollChunks(), 20u);
    EXPECT_EQ(manager->autoClient()->pendingChunks(), 30u);
    EXPECT_EQ(documentCount(), 0u);

    auto recognizer = manager->autoClient();
    manager->stopAutoRecognize();
    recognizer->waitUntilFinished();
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
    EXPECT_EQ(manager->autoClient(), nullptr);
    pushCoded(51, 90);
    EXPECT_EQ(manager->preRollChunks(), 50u) << "the old pre-roll is pushed out by newer chunks";
    EXPECT_EQ(service().arrivals("start"), 0u) << "fewer than 150 chunks: no session";
}

// Ending one mode never ends the other: a stray end of automatic listening
// leaves a manual run going, and a stray manual stop or cancel leaves
// automatic listening on.
TEST_F(VLRecorderManagerTest, EndingOneModeLeavesTheOtherAlone) {
    manager->startRecord();
    pushCoded(1, 20);

    onHighQueue([this] { manager->startManualRecognize(false); });
    manager->stopAutoRecognize();
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeManual);
    pushCoded(21, 30);
    EXPECT_TRUE(sameAudio(readDocument(manager->fileName()), codedChunks(1, 30))) << "the run still records";
    onHighQueue([this] { manager->cancelManualRecognize(); });

    manager->startAutoRecognize();
    ASSERT_EQ(manager->recType(), VLRecorderManager::kModeAuto);
    for (auto end : {&VLRecorderManager::stopManualRecognize, &VLRecorderManager::cancelManualRecognize}) {
        onHighQueue([&] { ((*manager).*end)(); });
        EXPECT_EQ(manager->recType(), VLRecorderManager::kModeAuto);
    }
    auto recognizer = manager->autoClient();
    manager->stopAutoRecognize();
    recognizer->waitUntilFinished();
}

TEST_F(VLRecorderManagerTest, LevelFollowsTheMicrophone) {
    manager->startRecord();
    mic->pushConstant(1, 3277);  // -20 dB
    EXPECT_NEAR(manager->getAveragePower(), 0.319f, 0.01f);
    manager->stopRecord();
    EXPECT_FALSE(RecordSingleton::getInstance()->isRecording());
    EXPECT_EQ(manager->getAveragePower(), 0.0f);
}

// A capture that counts how many of its kind are open at once. Closing takes
// a moment, as a real device's does.
class CountingCapture final : public platform::CaptureSource {
public:
    struct Counts {
        std::atomic<int> open{0};
        std::atomic<int> most{0};
    };
    explicit CountingCapture(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}
    bool start(ChunkHandler, ErrorHandler) override {
        if (running_.exchange(true)) return false;
        const int open = ++counts_->open;
        int most = counts_->most.load();
        while (open > most && !counts_->most.compare_exchange_weak(most, open)) {
        }
        return true;
    }
    void stop() override {
        if (!running_.exchange(false)) return;
        for (int i = 0; i < 3; ++i) std::this_thread::yield();
        --counts_->open;
    }
    bool isRunning() const override { return running_.load(); }
    std::string lastError() const override { return {}; }
    void setMeteringEnabled(bool) override {}
    float averagePowerDb() const override { return platform::kSilenceDb; }

private:
    std::shared_ptr<Counts> counts_;
    std::atomic<bool> running_{false};
};

// The listening screen opens the microphone on its recorder queue and may
// close it on the main thread at a tap, so one engine is opened and closed
// from two threads at once: a close runs to its end before the next opening,
// and the device is never open twice.
TEST_F(VLRecorderManagerTest, OneEngineOpenedAndClosedFromTwoThreadsNeverOpensTheDeviceTwice) {
    auto counts = std::make_shared<CountingCapture::Counts>();
    platform::AudioDevices::shared().setCaptureMaker([counts] { return std::make_shared<CountingCapture>(counts); });
    constexpr int kRounds = 20000;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < 2; ++t) {
            workers.emplace_back([this] {
                for (int i = 0; i < kRounds; ++i) {
                    manager->startRecord();
                    manager->stopRecord();
                }
            });
        }
    }
    EXPECT_EQ(counts->most.load(), 1) << "a capture opened while the last was still closing";
    EXPECT_EQ(counts->open.load(), 0);
    EXPECT_FALSE(RecordSingleton::getInstance()->isRecording());
}

// The listening screen opens and closes the microphone on its recorder queue
// while its level timer reads the level on the main thread; two engines may
// also reach for the one microphone at the same moment. Each opening gets a
// fresh capture, so a Record freed under the reader takes its capture along.
TEST_F(VLRecorderManagerTest, WorkersOpenAndCloseTheMicrophoneWhileTheMainThreadReadsTheLevel) {
    platform::AudioDevices::shared().setCaptureMaker([] { return std::make_shared<platform::ManualCaptureSource>(); });
    auto other = VLRecorderManager::create();
    constexpr int kRounds = 20000;
    std::atomic<int> running{2};
    auto openAndClose = [&running](const std::shared_ptr<VLRecorderManager>& engine) {
        return std::thread([&running, engine] {
            for (int i = 0; i < kRounds; ++i) {
                engine->startRecord();
                engine->stopRecord();
            }
            --running;
        });
    };
    std::thread first = openAndClose(manager);
    std::thread second = openAndClose(other);
    long reads = 0;
    long outOfRange = 0;
    while (running.load() > 0) {
        for (const auto& engine : {manager, other}) {
            const float level = engine->getAveragePower();
            if (!(level >= 0.0f && level <= 1.0f)) ++outOfRange;
            ++reads;
        }
    }
    first.join();
    second.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(outOfRange, 0);
    EXPECT_FALSE(RecordSingleton::getInstance()->isRecording()) << "the last close let the microphone go";
    manager->startRecord();
    EXPECT_TRUE(RecordSingleton::getInstance()->isRecording()) << "and it opens again";
}

}  // namespace
