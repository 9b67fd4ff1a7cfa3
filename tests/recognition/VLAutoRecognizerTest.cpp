#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "common/TimeUtils.h"

using namespace enginetest;
using standin::RecognitionService;

namespace {

// Answers arrive off the test thread, so every access goes through `mutex`.
struct AutoListener : VLAutoRecognizerDelegate {
    std::mutex mutex;
    std::vector<std::optional<std::string>> answers;
    std::vector<bool> onQueue;
    // Weak so the listener does not keep the queue alive; once it is gone, answers are recorded as
    // not on the queue.
    std::weak_ptr<platform::DispatchQueue> queue;
    void onAutoResult(const std::optional<std::string>& answer) override {
        std::lock_guard guard(mutex);
        answers.push_back(answer);
        auto q = queue.lock();
        onQueue.push_back(q && q->isCurrent());
    }
    std::size_t count() {
        std::lock_guard guard(mutex);
        return answers.size();
    }
};

class VLAutoRecognizerTest : public sessiontest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        platform::Settings::shared().set("service.recognition", server->baseUrl());
        // The same key goes into the settings and the service's keys; the first test checks that
        // sessions carry it.
        platform::Settings::shared().set(VLRecognitionSettings::kAutoKeySetting, "auto0123456789abcdef0123456789ab");
        RecognitionService::Keys keys;
        keys.appKey = "auto0123456789abcdef0123456789ab";
        service().setKeys(keys);
        script.songs = nlohmann::json::array({sessiontest::song("Heard")});
        service().setScript(script);
        recognizer->setDelegate(listener);
        listener->queue = recognizer->queue();
    }
    void TearDown() override {
        // Held requests are released before waiting, since a held request would keep
        // waitUntilFinished from returning.
        recognizer->stopAutoRecognize();
        service().releaseHeld();
        recognizer->waitUntilFinished();
        SessionTest::TearDown();
    }

    // The range is inclusive, and each chunk encodes its number k so matchingChunks can check
    // order and loss.
    void feed(std::size_t first, std::size_t last) {
        for (std::size_t k = first; k <= last; ++k) {
            std::string chunk = codedChunk(k);
            recognizer->doRecognizeWithBuffer(chunk.data(), chunk.size());
        }
    }
    bool waitFor(const std::function<bool()>& pred) { return pumpUntil(pred); }

    RecognitionService::Script script;
    std::shared_ptr<VLAutoRecognizer> recognizer = std::make_shared<VLAutoRecognizer>();
    std::shared_ptr<AutoListener> listener = std::make_shared<AutoListener>();
};

TEST_F(VLAutoRecognizerTest, EveryHundredAndFiftyChunksStartOneSessionWithAllOfThem) {
    recognizer->startAutoRecognize();
    EXPECT_TRUE(recognizer->isRunning());
    feed(1, 149);
    // The predicate is never true; this just lets queued work run for 0.2 s.
    pumpUntil([] { return false; }, 0.2);
    // 149 chunks of 1000 bytes at 16000 bytes a second is 9.3125 s; the 150th reaches 9.375 s.
    EXPECT_EQ(service().arrivals("start"), 0u) << "not yet 9.375 s of sound";
    feed(150, 150);
    ASSERT_TRUE(waitFor([this] { return listener->count() == 1; }));
    EXPECT_EQ(sessiontest::SessionTest::parse(listener->answers[0]), script.songs);
    EXPECT_TRUE(listener->onQueue[0]) << "delivered on " << VLAutoRecognizer::kQueueName;

    auto session = service().sessions().at(0);
    EXPECT_EQ(session.appKey, "auto0123456789abcdef0123456789ab");
    // Only whole 320-byte frames are sent: 150000 / 320 = 468 frames, 149760 bytes.
    EXPECT_EQ(session.pcm.size(), 150000u / 320 * 320);
    EXPECT_EQ(matchingChunks(session.pcm, 1), session.pcm.size() / kChunk);
    EXPECT_EQ(recognizer->pendingChunks(), 0u);
}

// A session that takes long lets chunks and signals pile up: the next session
// takes every chunk gathered, the one after starts at once with what came
// during it (here nothing).
TEST_F(VLAutoRecognizerTest, ASlowSessionLeavesAllItsChunksToTheNext) {
    // Holds the first stop request, so the first session cannot finish while more chunks arrive.
    service().fault("stop", RecognitionService::Fault::Hold, 1);
    recognizer->startAutoRecognize();
    feed(1, 150);
    ASSERT_TRUE(waitFor([this] { return service().arrivals("stop") == 1; }));
    // Chunks 151 to 470 pass the 300 and 450 marks, two signals for new sessions.
    feed(151, 470);  // 320 chunks, two signals
    EXPECT_EQ(recognizer->pendingChunks(), 320u);
    service().releaseHeld();
    ASSERT_TRUE(waitFor([this] { return listener->count() == 3; }));

    auto sessions = service().sessions();
    ASSERT_EQ(sessions.size(), 3u);
    // 320 chunks of 1000 bytes is 320000, already a whole number of 320-byte frames, so nothing is
    // cut.
    EXPECT_EQ(sessions[1].pcm.size(), 320000u);
    EXPECT_EQ(matchingChunks(sessions[1].pcm, 151), 320u);
    // The second signal's session starts straight after with nothing gathered, so it has no audio
    // and no resumes.
    EXPECT_EQ(sessions[2].pcm.size(), 0u);
    EXPECT_EQ(sessions[2].resumes, 0u);
    for (bool onQueue : listener->onQueue) EXPECT_TRUE(onQueue);
}

TEST_F(VLAutoRecognizerTest, AfterTheAnswerTheRestOfTheSessionsChunksAreDropped) {
    // The answer comes with the first resume, so the session ends early and never sends its stop.
    script.answerAt = RecognitionService::AnswerAt::Resume;
    script.resumeNumber = 1;
    service().setScript(script);
    recognizer->startAutoRecognize();
    feed(1, 150);
    ASSERT_TRUE(waitFor([this] { return listener->count() == 1; }));
    EXPECT_EQ(sessiontest::SessionTest::parse(listener->answers[0]), script.songs);
    EXPECT_EQ(recognizer->pendingChunks(), 0u);
    auto session = service().sessions().at(0);
    EXPECT_EQ(session.resumes, 1u);
    EXPECT_LT(session.pcm.size(), 150000u / 320 * 320);
    EXPECT_EQ(service().arrivals("stop"), 0u);
}

TEST_F(VLAutoRecognizerTest, StopWhileWaitingForChunksEndsWithoutASession) {
    recognizer->startAutoRecognize();
    // 100 chunks are below the 150 that start a session.
    feed(1, 100);
    recognizer->stopAutoRecognize();
    EXPECT_FALSE(recognizer->isRunning());
    recognizer->waitUntilFinished();
    EXPECT_EQ(service().arrivals("start"), 0u);
    EXPECT_EQ(listener->count(), 0u);
}

TEST_F(VLAutoRecognizerTest, StopDuringTheBlockingStopReturnsAtOnceAndTheAnswerStillComes) {
    service().fault("stop", RecognitionService::Fault::Hold, 1);
    recognizer->startAutoRecognize();
    feed(1, 150);
    ASSERT_TRUE(waitFor([this] { return service().arrivals("stop") == 1; }));
    recognizer->stopAutoRecognize();  // returns although the session is held
    EXPECT_EQ(listener->count(), 0u);
    // After the stop, 150 more chunks start no second session.
    feed(151, 300);  // nothing starts any more
    service().releaseHeld();
    recognizer->waitUntilFinished();
    ASSERT_EQ(listener->count(), 1u);
    EXPECT_EQ(sessiontest::SessionTest::parse(listener->answers[0]), script.songs);
    EXPECT_EQ(service().arrivals("start"), 1u);
}

TEST_F(VLAutoRecognizerTest, SwitchingOnRecordsTheStartToTheMillisecond) {
    // The fractional .456 s must appear as milliseconds in lastTime.
    clock->setSecondsSince1970(1700000123.456);
    recognizer->startAutoRecognize();
    EXPECT_EQ(RecordSingleton::getInstance()->lastTime(),
              TimeUtils::format(1700000123, "yyyy-MM-dd HH:mm:ss") + ".456");
}

}  // namespace
