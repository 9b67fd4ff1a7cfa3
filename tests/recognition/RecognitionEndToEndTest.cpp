#include <gtest/gtest.h>

#include <chrono>

#include "EngineTestSupport.h"
#include "platform/audio/GstCaptureSource.h"
#include "recognition/ZorvekRecorderUtils.h"
#include "support/RealTimeBound.h"

using namespace enginetest;
using standin::RecognitionService;

namespace {

// A capture source that counts what passes through, so the test knows how
// much sound the real-time file source has delivered.
class CountingCapture final : public platform::CaptureSource {
public:
    explicit CountingCapture(std::shared_ptr<platform::CaptureSource> inner) : inner_(std::move(inner)) {}
    bool start(ChunkHandler onChunk, ErrorHandler onError) override {
        return inner_->start(
            [this, onChunk](const std::uint8_t* bytes, std::size_t length) {
                ++chunks;
                onChunk(bytes, length);
            },
            std::move(onError));
    }
    void stop() override { inner_->stop(); }
    bool isRunning() const override { return inner_->isRunning(); }
    std::string lastError() const override { return inner_->lastError(); }
    void setMeteringEnabled(bool enabled) override { inner_->setMeteringEnabled(enabled); }
    float averagePowerDb() const override { return inner_->averagePowerDb(); }
    std::atomic<int> chunks{0};

private:
    std::shared_ptr<platform::CaptureSource> inner_;
};

class RecognitionEndToEndTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        script.songs = nlohmann::json::array({sessiontest::song("Spoken")});
        service().setScript(script);
    }
    // One access key per kind of recognition; the service accepts only the
    // one the test expects next.
    void expectKey(const char* setting, const std::string& key) {
        platform::Settings::shared().set(setting, key);
        RecognitionService::Keys keys;
        keys.appKey = key;
        service().setKeys(keys);
    }
    static nlohmann::json parse(const std::optional<std::string>& answer) {
        return sessiontest::SessionTest::parse(answer);
    }

    RecognitionService::Script script;
};

// The whole road of a manual run: a WAV file played by the real-time file
// capture, the pre-roll, the tap, the header and live chunks, Speex, the
// enciphered requests and the long-poll, and the song back on the main thread.
TEST_F(RecognitionEndToEndTest, ManualRunFromTheFileCapture) {
    expectKey(VLRecognitionSettings::kManualKeySetting, "manual0123456789abcdef0123456789");
    script.answerAt = RecognitionService::AnswerAt::LongPollAtStop;
    service().setScript(script);

    constexpr std::size_t kFileChunks = 160;  // 10 s, played in a loop
    const auto wav = dataRoot / "spoken.wav";
    ASSERT_TRUE(writeWav(wav, codedChunks(1, kFileChunks)));
    auto capture = std::make_shared<CountingCapture>(platform::GstCaptureSource::file(wav, true));
    platform::AudioDevices::shared().setCaptureMaker([capture] { return capture; });

    manager->startRecord();
    ASSERT_TRUE(pumpUntil([&] { return capture->chunks >= 56; }, testsupport::realTimeBound(15)))
        << "3.5 s of listening";
    onHighQueue([this] { manager->startManualRecognize(true); });
    const int atTap = capture->chunks;
    ASSERT_TRUE(pumpUntil([&] { return capture->chunks >= atTap + 24; }, testsupport::realTimeBound(15)))
        << "1.5 s of live sound";
    onHighQueue([this] { manager->stopManualRecognize(); });
    ASSERT_TRUE(pumpUntil([this] { return listener->resultCount() == 1 && listener->savedCount() == 1; },
                          testsupport::realTimeBound(15)));
    manager->stopRecord();

    EXPECT_EQ(parse(listener->results[0]), script.songs);
    EXPECT_EQ(listener->resultsOnMain, std::vector<bool>{true});
    EXPECT_EQ(listener->saved[0], std::make_pair(manager->fileName(), false));
    EXPECT_EQ(listener->savedOnMain, std::vector<bool>{true});

    // The recording is a whole pre-roll followed by the live chunks: one
    // unbroken stretch of the file's audio.
    const std::string recorded = readDocument(manager->fileName());
    ASSERT_EQ(recorded.size() % kChunk, 0u);
    const std::size_t recordedChunks = recorded.size() / kChunk;
    ASSERT_GE(recordedChunks, 50u + 24u);
    auto stretchFrom = [&](std::size_t first) {
        std::string audio;
        for (std::size_t i = 0; i < recordedChunks; ++i) audio += codedChunk((first - 1 + i) % kFileChunks + 1);
        return audio;
    };
    std::size_t first = 0;
    for (std::size_t k = 1; k <= kFileChunks && !first; ++k)
        if (recorded == stretchFrom(k)) first = k;
    ASSERT_NE(first, 0u) << "the recording is no unbroken stretch of the file: "
                         << sameAudio(recorded, stretchFrom(1)).message();

    // The service heard the same audio, every whole frame once, through a
    // session it accepted field by field.
    EXPECT_TRUE(service().rejections().empty());
    auto session = service().sessions().at(0);
    EXPECT_EQ(session.appKey, "manual0123456789abcdef0123456789");
    EXPECT_EQ(session.pcm.size(), recorded.size() / 320 * 320);
    EXPECT_GE(session.resultRequests, 1u) << "the answer came by the long-poll";
    std::size_t matched = 0;
    while (matched < session.pcm.size() / kChunk &&
           loudChunk((first - 1 + matched) % kFileChunks + 1) ==
               (sessiontest::rms(session.pcm, matched * kChunkSamples + 200, matched * kChunkSamples + 450) > 2000))
        ++matched;
    EXPECT_EQ(matched, session.pcm.size() / kChunk);
}

// Automatic listening through the engine: the capture is cut into a piece of
// 150 chunks, recognised, and the answer arrives on the automatic queue.
TEST_F(RecognitionEndToEndTest, AutomaticListening) {
    expectKey(VLRecognitionSettings::kAutoKeySetting, "auto0123456789abcdef0123456789ab");
    manager->startRecord();
    pushCoded(1, 30);
    manager->startAutoRecognize();
    listener->autoQueue = manager->autoClient()->queue();
    EXPECT_FALSE(RecordSingleton::getInstance()->lastTime().empty());
    pushCoded(31, 180);
    ASSERT_TRUE(pumpUntil([this] { return listener->autoCount() == 1; }));
    EXPECT_EQ(parse(listener->autoResults[0]), script.songs);
    EXPECT_EQ(listener->autoOnQueue, std::vector<bool>{true});

    auto session = service().sessions().at(0);
    EXPECT_EQ(session.appKey, "auto0123456789abcdef0123456789ab");
    EXPECT_EQ(session.pcm.size(), 150000u / 320 * 320);
    EXPECT_EQ(matchingChunks(session.pcm, 31), session.pcm.size() / kChunk) << "the piece starts at the switching on";

    manager->stopAutoRecognize();
    EXPECT_EQ(manager->recType(), VLRecorderManager::kModeIdle);
    EXPECT_EQ(listener->resultCount() + listener->savedCount(), 0u) << "automatic answers go to their own listener";
}

// A run without a network leaves its recording; later the history screen
// asks for it to be recognised, from a background thread.
TEST_F(RecognitionEndToEndTest, SavedOfflineRecording) {
    manager->startRecord();
    pushCoded(1, 80);
    onHighQueue([this] { manager->startManualRecognize(false); });
    pushCoded(81, 100);
    onHighQueue([this] { manager->stopManualRecognize(); });
    ASSERT_TRUE(pumpUntil([this] { return listener->savedCount() == 1; }));
    ASSERT_TRUE(listener->saved[0].second) << "to be stored for later";
    const std::string name = listener->saved[0].first;
    EXPECT_EQ(service().arrivals("start"), 0u);

    expectKey(VLRecognitionSettings::kSavedKeySetting, "saved0123456789abcdef0123456789a");
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto history = VLRecorderManager::create();
    history->setDelegate(listener);
    const std::string path = "/some/where/else/" + name;  // only the name counts
    platform::DispatchQueue::global()->async([history, path, done] {
        history->recognizeLocalData(path);
        done->store(true);
    });
    ASSERT_TRUE(pumpUntil([&] { return done->load(); }));
    ASSERT_EQ(listener->resultCount(), 1u) << "delivered before the call returned";
    EXPECT_EQ(parse(listener->results[0]), script.songs);
    EXPECT_EQ(listener->resultsOnMain, std::vector<bool>{true});

    auto session = service().sessions().at(0);
    EXPECT_EQ(session.appKey, "saved0123456789abcdef0123456789a");
    EXPECT_EQ(session.pcm.size(), 70000u / 320 * 320);
    EXPECT_EQ(matchingChunks(session.pcm, 31), session.pcm.size() / kChunk);
}

TEST_F(RecognitionEndToEndTest, SavedRecordingsOfOddSizesAndMissingOnes) {
    auto history = VLRecorderManager::create();
    history->setDelegate(listener);
    history->recognizeLocalData("no-such-recording.caf");  // returns, nothing follows
    EXPECT_EQ(listener->resultCount(), 0u);
    EXPECT_EQ(service().arrivals("start"), 0u);

    // 2,500 bytes go out as 1024 + 1024 + 452: every whole frame arrives.
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData(codedChunks(1, 3).substr(0, 2500), "odd.caf"));
    history->recognizeLocalData("odd.caf");  // from the main thread the answer comes in the call
    ASSERT_EQ(listener->resultCount(), 1u);
    EXPECT_EQ(parse(listener->results[0]), script.songs);
    EXPECT_EQ(service().sessions().at(0).pcm.size(), 2500u / 320 * 320);
}

}  // namespace
