#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/ManualPcmOutput.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "recognition/AQPlayerManager.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"
#include "support/StoredFileStandIns.h"
#include "support/RealTimeBound.h"
#include "support/SpeexRecords.h"

using platform::AudioSession;
using platform::ManualPcmOutput;
using testsupport::speexRecords;
using testsupport::tonePcm;

namespace {

// Records each delegate call as "kind tag" in call order, so a test can compare the whole sequence
// at once.
struct Events : AQPlayerDelegate {
    std::vector<std::string> log;
    void onAQPlayerBuffering(const std::string& tag) override { log.push_back("buffering " + tag); }
    void onAQPlayerBegin(const std::string& tag) override { log.push_back("begin " + tag); }
    void onAQPlayerEnd(const std::string& tag) override { log.push_back("end " + tag); }
};

}  // namespace

class AQPlayerManagerTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The session is reset before the manager is made, so the category and activation checked
        // by the session test come only from this manager.
        AudioSession::sharedInstance().reset();
        // Every output the manager asks for is appended here, so output() returns the newest one
        // and older ones stay inspectable.
        platform::AudioDevices::shared().setOutputMaker([this] {
            outputs.push_back(std::make_shared<ManualPcmOutput>());
            return outputs.back();
        });
        manager = AQPlayerManager::makeForTesting();
        // The manager is given the shared events object, which outlives it because TearDown
        // releases the manager first.
        manager->setDelegate(events);
    }
    void TearDown() override {
        // The manager goes first, while the output maker and the session it used are still in
        // place; only then are those reset.
        manager.reset();
        platform::AudioDevices::shared().reset();
        AudioSession::sharedInstance().reset();
        PlatformTest::TearDown();
    }
    // Runs main-loop work until runOnce reports that nothing was left, so all posted delegate
    // calls have been delivered.
    void pump() { while (loop().runOnce()) {} }
    // Writes the clip atomically under dataRoot and returns its path for startPath.
    std::filesystem::path writePcm(const std::string& name, const std::string& bytes) {
        auto path = dataRoot / name;
        platform::writeFileAtomically(path, bytes);
        return path;
    }
    // The newest output; none opened fails the test and gives one nothing plays into.
    std::shared_ptr<ManualPcmOutput> output() {
        if (!outputs.empty()) return outputs.back();
        ADD_FAILURE() << "no output was opened";
        return std::make_shared<ManualPcmOutput>();
    }

    std::vector<std::shared_ptr<ManualPcmOutput>> outputs;
    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::shared_ptr<AQPlayerManager> manager;
};

TEST_F(AQPlayerManagerTest, DurationIsSizeOverSixteenThousand) {
    // 48000 bytes / 16000 = 3.0 seconds; a file that does not exist reports 0 instead of failing.
    EXPECT_DOUBLE_EQ(AQPlayerManager::getDuration(writePcm("a.pcm", std::string(48000, '\0'))), 3.0);
    EXPECT_DOUBLE_EQ(AQPlayerManager::getDuration(dataRoot / "none.pcm"), 0.0);
}

TEST_F(AQPlayerManagerTest, SetUpAsksThePlayAndRecordSessionAndActivatesIt) {
    auto& session = AudioSession::sharedInstance();
    EXPECT_TRUE(session.initialized());
    EXPECT_EQ(session.category(), AudioSession::Category::PlayAndRecord);
    EXPECT_TRUE(session.isActive());
}

TEST_F(AQPlayerManagerTest, ALocalClipBeginsTwicePlaysInBuffersOfFourKAndEnds) {
    // At 16000 bytes per second, 0.625 s gives 10,000 bytes, which fill buffers of 4096 + 4096 +
    // 1808, hence three queued buffers.
    std::string pcm = tonePcm(0.625);  // 10,000 bytes
    manager->startPath(writePcm("clip.pcm", pcm), "7");
    EXPECT_EQ(manager->currentTag(), "7");
    pump();
    EXPECT_EQ(events->log, (std::vector<std::string>{"begin 7", "begin 7"}));
    EXPECT_EQ(manager->state(), AQPlayerManager::Playing);
    EXPECT_EQ(output()->queuedBuffers(), 3u);
    EXPECT_EQ(output()->queuedBytes(), 10000u);
    output()->play(8000);
    // The reported time follows the bytes the output has consumed: 8000 of 16000 bytes per second
    // is 0.5 s.
    EXPECT_DOUBLE_EQ(manager->getCurrentTime(), 0.5);  // 8000 bytes = 4000 samples
    output()->playQueued();
    pump();
    EXPECT_EQ(output()->played(), pcm);
    EXPECT_EQ(events->log.back(), "end 7");
    EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
}

TEST_F(AQPlayerManagerTest, AFinalSingleByteEndsTheClip) {
    // 4097 bytes: one full 4096-byte buffer and a lone trailing byte, which is not played but must
    // still let the clip end.
    manager->startPath(writePcm("odd.pcm", std::string(4097, 'a')), "odd");
    pump();
    output()->playQueued();
    pump();
    EXPECT_EQ(output()->played().size(), 4096u);
    EXPECT_EQ(events->log.back(), "end odd");
}

TEST_F(AQPlayerManagerTest, AMissingLocalFileEndsAtOnce) {
    manager->startPath(dataRoot / "gone.pcm", "g");
    pump();
    EXPECT_EQ(events->log, (std::vector<std::string>{"begin g", "end g"}));
    EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
}

// A stored clip read back: a FIFO in its place would hold the main thread,
// which opens the clip, for ever. It ends at once, as a missing clip does.
TEST_F(AQPlayerManagerTest, AClipThatIsNoRegularFileEndsAtOnce) {
    const auto path = dataRoot / "fifo.pcm";
    ASSERT_TRUE(testsupport::placeStandIn(path, testsupport::StoredFileStandIn::Fifo));
    manager->startPath(path, "f");
    // The pump must return without blocking on the FIFO; a blocking open would hang this check
    // rather than fail it.
    EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(path, [&] { pump(); }));
    EXPECT_EQ(events->log, (std::vector<std::string>{"begin f", "end f"}));
    EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
}

TEST_F(AQPlayerManagerTest, StopEndsThePlayingClipAndANewClipEndsTheOldOneFirst) {
    manager->startPath(writePcm("a.pcm", std::string(20000, 'a')), "a");
    pump();
    manager->startPath(writePcm("b.pcm", std::string(20000, 'b')), "b");
    pump();
    // Starting b ends a before b's begin events, and each clip reports begin twice.
    EXPECT_EQ(events->log, (std::vector<std::string>{"begin a", "begin a", "end a", "begin b", "begin b"}));
    EXPECT_EQ(manager->state(), AQPlayerManager::Playing);
    manager->stop();
    pump();
    EXPECT_EQ(events->log.back(), "end b");
    EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
}

TEST_F(AQPlayerManagerTest, ARemoteClipIsDownloadedDecodedKeptAndReused) {
    standin::StandinServer server;
    std::string pcm = tonePcm(0.4);
    server.setAnswer("/clips/9.spx", standin::Answer::text(speexRecords(pcm), "audio/speex"));
    manager->startUrl(server.url("/clips/9.spx"), "9");
    // Download and decoding happen off the main loop, so the loop is pumped until playback starts;
    // a remote clip reports buffering before it begins.
    ASSERT_TRUE(pumpUntil([&] { return manager->state() == AQPlayerManager::Playing; }));
    EXPECT_EQ(events->log, (std::vector<std::string>{"buffering 9", "begin 9"}));
    EXPECT_TRUE(std::filesystem::exists(AQPlayerManager::encodedClipPath("9")));
    auto decoded = platform::readFile(AQPlayerManager::pcmClipPath("9"));
    ASSERT_TRUE(decoded);
    // 0.4 s of tone at 16000 bytes per second is 6400 bytes, twenty 320-byte frames.
    EXPECT_EQ(decoded->size(), 3200u * 2);  // 20 frames of 320 bytes
    output()->playQueued();
    pump();
    EXPECT_EQ(events->log.back(), "end 9");

    events->log.clear();
    // Asking again for the same tag must play from the kept files: no buffering event, and the
    // server still sees a single request.
    manager->startUrl(server.url("/clips/9.spx"), "9");
    ASSERT_TRUE(pumpUntil([&] { return manager->state() == AQPlayerManager::Playing; }));
    EXPECT_EQ(events->log, (std::vector<std::string>{"begin 9"}));
    EXPECT_EQ(server.requestCount("/clips/9.spx"), 1u);
}

// Only a whole successful answer within the clip's limit becomes the clip;
// anything else ends the request, and nothing is kept or plays.
TEST_F(AQPlayerManagerTest, AnErrorPageOrAnOversizedClipIsNeverKeptOrPlayed) {
    standin::StandinServer server;
    server.setAnswer("/clips/x.spx", standin::Answer::text("<html>not found</html>", "text/html", 404));
    // Records that play, followed by more than a clip may hold.
    server.setAnswer("/clips/big.spx",
                     standin::Answer::text(speexRecords(tonePcm(0.2)) + std::string(AQPlayerManager::kMaxClipBytes, '\0'),
                                           "audio/speex"));
    const std::pair<const char*, std::string> cases[] = {
        {"an error page", server.url("/clips/x.spx")},
        {"a file address", "file:///etc/passwd"},
        {"no address", ""},
        {"a clip larger than its limit", server.url("/clips/big.spx")},
    };
    for (const auto& [name, url] : cases) {
        SCOPED_TRACE(name);
        events->log.clear();
        manager->startUrl(url, "x");
        // Waiting for either end or begin means a clip that wrongly begins is caught here instead
        // of the wait timing out.
        ASSERT_TRUE(pumpUntil([&] {
            return !events->log.empty() && (events->log.back() == "end x" || events->log.back() == "begin x");
        }));
        EXPECT_EQ(events->log.back(), "end x");
        EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
        for (const auto& e : events->log) EXPECT_NE(e, "begin x");
        // No output may be opened for any of these cases.
        EXPECT_TRUE(outputs.empty());
        EXPECT_FALSE(std::filesystem::exists(AQPlayerManager::encodedClipPath("x")));
        EXPECT_FALSE(std::filesystem::exists(AQPlayerManager::pcmClipPath("x")));
    }
}

TEST_F(AQPlayerManagerTest, ANewerRequestStopsAnOlderOneAtItsNextStep) {
    standin::StandinServer server;
    server.setAnswer("/clips/a.spx", standin::Answer::text(speexRecords(tonePcm(0.2)), "audio/speex"));
    // The server holds A's answer, and waitUntilHeld makes sure A's request is in flight before B
    // is started.
    server.hold("/clips/a.spx");
    manager->startUrl(server.url("/clips/a.spx"), "A");
    ASSERT_TRUE(server.waitUntilHeld("/clips/a.spx"));
    manager->startPath(writePcm("b.pcm", std::string(8000, 'b')), "B");
    server.release("/clips/a.spx");
    ASSERT_TRUE(pumpUntil([&] { return manager->state() == AQPlayerManager::Playing; }));
    // The predicate is never true; this only keeps the loop running for 0.2 s so A's late answer
    // can arrive.
    pumpUntil([] { return false; }, 0.2);  // give A's answer time to arrive and be dropped
    for (auto& e : events->log) EXPECT_NE(e, "begin A");
    EXPECT_EQ(manager->currentTag(), "B");
    // A's answer arrived after B replaced it, so no decoded clip may be written for A.
    EXPECT_FALSE(std::filesystem::exists(AQPlayerManager::pcmClipPath("A")));
}

// A stop that comes before the asked-for clip has begun (its start still on
// the main queue, or its download or decoding still under way) ends it.
TEST_F(AQPlayerManagerTest, AStopRightAfterTheRequestEndsTheClipBeforeItBegins) {
    standin::StandinServer server;
    server.setAnswer("/clips/r.spx", standin::Answer::text(speexRecords(tonePcm(0.2)), "audio/speex"));
    // The "kept" case asks for a path the server does not serve, so that clip can only come from
    // this stored encoded file.
    platform::writeFileAtomically(AQPlayerManager::encodedClipPath("kept"), speexRecords(tonePcm(0.2)));
    struct Case { const char* name; std::function<void(AQPlayerManager&)> start; };
    const std::vector<Case> cases = {
        {"local", [&](AQPlayerManager& m) { m.startPath(writePcm("l.pcm", std::string(8000, 'l')), "local"); }},
        {"kept", [&](AQPlayerManager& m) { m.startUrl(server.url("/clips/none.spx"), "kept"); }},
        {"remote", [&](AQPlayerManager& m) { m.startUrl(server.url("/clips/r.spx"), "remote"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events->log.clear();
        c.start(*manager);
        manager->stop();
        pumpUntil([] { return false; }, 0.3);  // whatever was on its way has arrived
        // The stop must yield exactly one end event and no begin, whichever stage the start had
        // reached.
        EXPECT_EQ(events->log, std::vector<std::string>{std::string("end ") + c.name});
        EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
        for (auto& o : outputs) EXPECT_FALSE(o->isRunning());
    }
}

// Two requests for one clip, the second made while the first decodes: the
// clip kept for next time is the whole decoded clip.
TEST_F(AQPlayerManagerTest, TwoRequestsForOneClipKeepAWholeDecodedClip) {
    // A 30-second tone (480,000 PCM bytes) keeps decoding busy long enough for the second request
    // to arrive during it.
    const std::string encoded = speexRecords(tonePcm(30));
    auto reference = dataRoot / "reference.pcm";
    {
        platform::writeFileAtomically(dataRoot / "reference.spx", encoded);
        SpeexWrapper speex;
        // The reference is decoded directly with the same decoder, in its own scope, giving the
        // bytes the kept clip must equal.
        speex.decode(dataRoot / "reference.spx", reference);
    }
    auto expected = platform::readFile(reference);
    ASSERT_TRUE(expected && !expected->empty());
    const auto temp = platform::Directories::standard().temporary();
    // Decoding in progress is detected by a ".part" file in the temporary directory.
    auto decoding = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(temp))
            if (entry.path().extension() == ".part") return true;
        return false;
    };
    platform::writeFileAtomically(AQPlayerManager::encodedClipPath("c"), encoded);
    // Nothing is served at this address, so the clip must come from the encoded file stored just
    // above.
    manager->startUrl("http://127.0.0.1:1/c.spx", "c");
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(10));
    // Busy-polls every 100 µs until decoding is seen, its result already exists, or the scaled
    // deadline passes.
    while (!decoding() && !std::filesystem::exists(AQPlayerManager::pcmClipPath("c")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    manager->startUrl("http://127.0.0.1:1/c.spx", "c");
    ASSERT_TRUE(pumpUntil([&] { return manager->state() == AQPlayerManager::Playing; }));
    ASSERT_TRUE(pumpUntil([&] { return !decoding(); }));
    auto kept = platform::readFile(AQPlayerManager::pcmClipPath("c"));
    ASSERT_TRUE(kept);
    // Sizes are compared first so a truncated clip gives a readable failure before the byte
    // comparison.
    EXPECT_EQ(kept->size(), expected->size());
    EXPECT_TRUE(*kept == *expected);
}

TEST_F(AQPlayerManagerTest, TagsCannotLeaveTheTemporaryDirectory) {
    auto temp = platform::Directories::standard().temporary();
    // Parent steps, an absolute path, a slash, ".." and a 300-character tag must all give a file
    // directly in the temporary directory, with a name of at most 210 characters.
    for (std::string tag : std::vector<std::string>{"../../evil", "/etc/passwd", "a/b", "..", std::string(300, 'x'), "12"}) {
        for (auto path : {AQPlayerManager::encodedClipPath(tag), AQPlayerManager::pcmClipPath(tag)}) {
            EXPECT_EQ(path.parent_path(), temp) << tag;
            EXPECT_LE(path.filename().string().size(), 210u);
        }
    }
    // A plain tag maps to "t" + tag plus the extension.
    EXPECT_EQ(AQPlayerManager::encodedClipPath("12").filename(), "t12.spx");
    EXPECT_EQ(AQPlayerManager::pcmClipPath("12").filename(), "t12.pcm");
}

TEST_F(AQPlayerManagerTest, UnpluggingTheHeadsetPausesAndEndsTheClip) {
    manager->startPath(writePcm("a.pcm", std::string(20000, 'a')), "a");
    pump();
    // Losing the old route pauses the output and ends the clip; a new start then unpauses and
    // queues from the beginning again: 3 × 4096 = 12288 of the 20000 bytes.
    AudioSession::sharedInstance().raiseRouteChange(AudioSession::RouteChangeReason::OldDeviceUnavailable);
    pump();
    EXPECT_TRUE(output()->paused());
    EXPECT_EQ(events->log.back(), "end a");
    EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
    manager->startPath(writePcm("a.pcm", std::string(20000, 'a')), "a");
    pump();
    EXPECT_EQ(manager->state(), AQPlayerManager::Playing);
    EXPECT_FALSE(output()->paused());
    EXPECT_EQ(output()->queuedBytes(), 3u * 4096);  // from the start again
}

TEST_F(AQPlayerManagerTest, AnInterruptionEndsTheClipAndItsEndResumesIt) {
    manager->startPath(writePcm("a.pcm", std::string(20000, 'a')), "a");
    pump();
    // Consuming one buffer and pumping lets the manager refill it before the interruption arrives.
    output()->play(4096);
    pump();
    events->log.clear();
    AudioSession::sharedInstance().raiseInterruption(true);
    pump();
    EXPECT_EQ(events->log, (std::vector<std::string>{"end a"}));
    EXPECT_EQ(manager->state(), AQPlayerManager::Idle);
    // The interruption's end begins the same clip again without a new request.
    AudioSession::sharedInstance().raiseInterruption(false);
    pump();
    EXPECT_EQ(events->log, (std::vector<std::string>{"end a", "begin a"}));
    EXPECT_FALSE(output()->paused());
    output()->playQueued();
    pump();
    // All 20000 bytes play exactly once across the interruption, so playback resumed from its
    // position instead of restarting.
    EXPECT_EQ(output()->played().size(), 20000u);  // resumed where it was, nothing refilled twice
    EXPECT_EQ(events->log.back(), "end a");
}

TEST_F(AQPlayerManagerTest, ResigningActiveStopsTheClip) {
    manager->startPath(writePcm("a.pcm", std::string(20000, 'a')), "a");
    pump();
    // Resigning active ends the clip; entering the foreground afterwards activates the session
    // again, raising its activation count by one.
    platform::NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
    pump();
    EXPECT_EQ(events->log.back(), "end a");
    int before = AudioSession::sharedInstance().activationCount();
    platform::NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
    EXPECT_EQ(AudioSession::sharedInstance().activationCount(), before + 1);
}
