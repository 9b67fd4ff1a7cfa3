#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <gst/gst.h>
#include <iostream>
#include <thread>

#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/GstSupport.h"
#include "platform/audio/StreamRecorder.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;
using Clock = std::chrono::steady_clock;

class GstStreamingPlayerTest : public testsupport::PlatformTest {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = dataRoot / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    static double millisecondsSince(Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

TEST_F(GstStreamingPlayerTest, PlaysALocalFileToItsEndOnTheNullSink) {
    std::string path = writeFile("tone.wav", standin::MusicService::makeWav(0.5));
    GstStreamingPlayer stream(path, GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    EXPECT_EQ(stream.status(), StreamStatus::Idle);

    auto start = Clock::now();
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));
    std::cout << "[ timing ] local file, play to playing: " << millisecondsSince(start) << " ms\n";
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Finished));

    auto statuses = recorder.statuses();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), StreamStatus::Buffering);
    EXPECT_EQ(statuses.back(), StreamStatus::Finished);
    EXPECT_NEAR(stream.duration(), 0.5, 0.05);
    EXPECT_NEAR(stream.currentTime(), stream.duration(), 0.01);
    EXPECT_DOUBLE_EQ(stream.bufferingRatio(), 1.0);  // a file is all here
    EXPECT_GE(recorder.durationReports(), 1);
    // sync=true keeps real-time pace even with no device.
    EXPECT_GE(millisecondsSince(start), 450);
}

TEST_F(GstStreamingPlayerTest, AutomaticOutputFallsBackToTheNullSinkWithoutADevice) {
    // On a machine with a sound device this plays aloud; either way it ends.
    std::string path = writeFile("tone.wav", standin::MusicService::makeWav(0.2));
    GstStreamingPlayer stream(path, GstRuntime::Output::Automatic);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    EXPECT_TRUE(recorder.waitFor(StreamStatus::Finished));
}

TEST_F(GstStreamingPlayerTest, PlaysAnHttpStreamToItsEndWithItsBufferingRatio) {
    standin::StandinServer server;
    server.music().addSong("song1", standin::MusicService::makeWav(0.6, 16000));
    GstStreamingPlayer stream(server.music().audioUrl("song1.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);

    auto start = Clock::now();
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing)) << [&] {
        std::string seen;
        for (auto s : recorder.statuses()) seen += std::to_string(int(s)) + " ";
        return "statuses: " + seen + "ratios: " + std::to_string(recorder.ratios().size()) +
               " last " + (recorder.ratios().empty() ? std::string("-") : std::to_string(recorder.ratios().back()));
    }();
    std::cout << "[ timing ] http on loopback, play to playing: " << millisecondsSince(start) << " ms\n";
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Finished));
    EXPECT_NEAR(stream.duration(), 0.6, 0.05);
    EXPECT_DOUBLE_EQ(stream.bufferingRatio(), 1.0);
    auto ratios = recorder.ratios();
    ASSERT_FALSE(ratios.empty());
    for (double r : ratios) {
        EXPECT_GE(r, 0.0);
        EXPECT_LE(r, 1.0);
    }
    EXPECT_GE(server.requestCount("/audio/song1.wav"), 1u);
}

// A download buffer that has taken a whole song, as a stream's own buffer
// has once the song's last byte arrived; kept until the test ends.
class FullDownloadBuffer {
public:
    FullDownloadBuffer(const std::string& song, const std::filesystem::path& folder) {
        platform::gst::ensureInitialized();
        GError* error = nullptr;
        // The buffer's file is kept where the test can see how much it holds.
        const std::string description = "filesrc location=\"" + song +
                                        "\" ! downloadbuffer name=buffer temp-remove=false temp-template=\"" +
                                        (folder / "whole-XXXXXX").string() + "\" ! fakesink sync=false";
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) g_error_free(error);
        if (!pipeline_) return;
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        // Full: its file holds every byte of the song and it has said so. Its
        // threads post in any order, and under load the word that the
        // download is complete may come before the last figure, after it,
        // or not at all: neither is waited for in a given order.
        GstBus* bus = gst_element_get_bus(pipeline_);
        const auto deadline =
            std::chrono::steady_clock::now() +
            testsupport::realTimeBound(std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds));
        bool saidFull = false;
        while (!full_ && std::chrono::steady_clock::now() < deadline) {
            GstMessage* message = gst_bus_timed_pop_filtered(
                bus, GST_SECOND / 10, GstMessageType(GST_MESSAGE_BUFFERING | GST_MESSAGE_ERROR));
            if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                gst_message_unref(message);
                break;
            }
            if (message) {
                gint percent = 0;
                gst_message_parse_buffering(message, &percent);
                saidFull = saidFull || percent == 100;
                gst_message_unref(message);
            }
            full_ = saidFull && bytesHeldIn(folder) >= std::filesystem::file_size(song);
        }
        gst_object_unref(bus);
    }
    ~FullDownloadBuffer() {
        if (!pipeline_) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    FullDownloadBuffer(const FullDownloadBuffer&) = delete;
    FullDownloadBuffer& operator=(const FullDownloadBuffer&) = delete;

    bool holdsTheWholeSong() const { return full_; }
    // A report from the buffer, as its threads post them.
    GstMessage* reportOf(int percent) const {
        GstElement* buffer = gst_bin_get_by_name(GST_BIN(pipeline_), "buffer");
        GstMessage* report = gst_message_new_buffering(GST_OBJECT(buffer), percent);
        gst_object_unref(buffer);
        return report;
    }

private:
    static std::uintmax_t bytesHeldIn(const std::filesystem::path& folder) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().filename().string().rfind("whole-", 0) == 0) return entry.file_size(error);
        return 0;
    }

    GstElement* pipeline_ = nullptr;
    bool full_ = false;
};

// A buffer's threads post their figures in any order: "2 %", made before
// the song's last byte arrived, can reach the bus after "100 %", and no
// report follows it. The song plays on to its end instead of waiting for
// good, said to be buffering.
TEST_F(GstStreamingPlayerTest, ALateLowReportFromABufferHoldingTheWholeSongDoesNotStopIt) {
    const std::string song = standin::MusicService::makeWav(3.0);
    const FullDownloadBuffer full(writeFile("whole.wav", song), dataRoot);
    ASSERT_TRUE(full.holdsTheWholeSong());
    standin::StandinServer server;
    server.music().addSong("song1", song);
    GstStreamingPlayer stream(server.music().audioUrl("song1.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));

    GstMessage* late = full.reportOf(2);
    stream.handleBusMessage(late);
    gst_message_unref(late);
    ASSERT_NE(stream.status(), StreamStatus::Buffering);
    EXPECT_TRUE(recorder.waitFor(StreamStatus::Finished));
}

TEST_F(GstStreamingPlayerTest, PausesResumesAndSeeks) {
    std::string path = writeFile("tone.wav", standin::MusicService::makeWav(3.0));
    GstStreamingPlayer stream(path, GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));
    stream.pause();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Paused));
    EXPECT_EQ(stream.status(), StreamStatus::Paused);

    stream.setCurrentTime(2.0);
    // The seek lands asynchronously; the position follows within a moment.
    for (int i = 0; i < 100 && std::abs(stream.currentTime() - 2.0) > 0.1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NEAR(stream.currentTime(), 2.0, 0.1);

    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Finished));
    auto statuses = recorder.statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), StreamStatus::Playing), 2);
}

TEST_F(GstStreamingPlayerTest, ReportsAnErrorForWhatCannotBePlayed) {
    standin::StandinServer server;
    struct Case {
        const char* what;
        std::string url;
    };
    const Case cases[] = {
        {"missing file on the server", server.music().audioUrl("nothing.wav")},
        {"a local file that is not audio", writeFile("notes.wav", "this is not audio at all")},
        {"a local file that does not exist", (dataRoot / "gone.wav").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GstStreamingPlayer stream(c.url, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Error));
        ASSERT_TRUE(stream.error().has_value());
        EXPECT_FALSE(stream.error()->localizedDescription.empty());
    }
}

TEST_F(GstStreamingPlayerTest, StopEndsReportsAndReleasesTheStream) {
    std::string path = writeFile("tone.wav", standin::MusicService::makeWav(3.0));
    GstStreamingPlayer stream(path, GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));
    stream.stop();
    EXPECT_EQ(stream.status(), StreamStatus::Idle);
    size_t reported = recorder.statuses().size();
    stream.play();  // a stopped stream stays stopped
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.statuses().size(), reported);
    EXPECT_EQ(stream.status(), StreamStatus::Idle);
}

TEST_F(GstStreamingPlayerTest, HintedStreamIsPrerolledAndHandedOut) {
    std::string path = writeFile("tone.wav", standin::MusicService::makeWav(0.3));
    platform::GstStreamingPlayerFactory factory(GstRuntime::Output::Null);
    factory.setHint(path);
    auto hinted = factory.makeStream(path);
    auto other = factory.makeStream(path);  // the hint is used once
    EXPECT_NE(hinted, other);
    audiotest::StreamRecorder recorder(*hinted);
    EXPECT_EQ(hinted->status(), StreamStatus::Idle);
    hinted->play();
    EXPECT_TRUE(recorder.waitFor(StreamStatus::Finished));
}

// The states a stream hands its pipeline, in order, as the pipeline gets them.
class StateRequestLog {
public:
    explicit StateRequestLog(GstStreamingPlayer& stream) {
        stream.setStateRequestObserver([this](GstStreamingPlayer::StateRequest request) {
            std::lock_guard guard(mutex_);
            requests_.push_back(request);
            changed_.notify_all();
        });
    }
    // The pipeline's worker hands the states over after the command returned.
    bool waitForStates(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock,
                                 testsupport::realTimeBound(std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds)),
                                 [&] { return requests_.size() >= count; });
    }
    std::vector<int> states() const {
        std::lock_guard guard(mutex_);
        std::vector<int> states;
        for (const auto& r : requests_) states.push_back(r.state);
        return states;
    }
    size_t handedWhileSettling() const {
        std::lock_guard guard(mutex_);
        return size_t(std::count_if(requests_.begin(), requests_.end(), [](const auto& r) { return r.whileSettling; }));
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<GstStreamingPlayer::StateRequest> requests_;
};

// A song whose first bytes come late (held by the stand-in): the stream
// prerolls in PAUSED, says it is buffering, and is asked to play only once
// the song's start has arrived. Asked for PLAYING while it still prerolls, a
// pipeline that then pauses for its queue can stay paused for good.
TEST_F(GstStreamingPlayerTest, ANetworkStreamWhoseStartComesLatePrerollsInPausedBeforeItPlays) {
    standin::StandinServer server;
    server.music().addSong("late", standin::MusicService::makeWav(0.6, 16000));
    server.hold("/audio/late.wav");
    GstStreamingPlayer stream(server.music().audioUrl("late.wav"), GstRuntime::Output::Null);
    StateRequestLog log(stream);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(server.waitUntilHeld("/audio/late.wav"));
    EXPECT_EQ(log.states(), std::vector<int>{GST_STATE_PAUSED});
    EXPECT_EQ(stream.status(), StreamStatus::Buffering);

    server.release("/audio/late.wav");
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Finished));
    EXPECT_EQ(log.states(), (std::vector<int>{GST_STATE_PAUSED, GST_STATE_PLAYING}));
    EXPECT_EQ(log.handedWhileSettling(), 0u);
}

// Commands that come faster than the pipeline settles: each state change
// is handed over only once the one before it has settled, and the stream
// ends where the last command put it.
TEST_F(GstStreamingPlayerTest, AStateChangeWaitsForTheOneBeforeItToSettle) {
    std::string path = writeFile("tone.wav", standin::MusicService::makeWav(3.0));
    GstStreamingPlayer stream(path, GstRuntime::Output::Null);
    StateRequestLog log(stream);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    stream.pause();
    stream.play();
    stream.pause();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Paused));
    EXPECT_EQ(log.handedWhileSettling(), 0u);
    EXPECT_EQ(log.states().back(), GST_STATE_PAUSED);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));
    EXPECT_EQ(log.handedWhileSettling(), 0u);
}

// At its end a pipeline is still in PLAYING: play asks for PLAYING anew,
// and the song plays again from its start to its end.
TEST_F(GstStreamingPlayerTest, PlayAtTheEndAsksThePipelineToPlayAgainFromTheStart) {
    std::string path = writeFile("tone.wav", standin::MusicService::makeWav(0.4));
    GstStreamingPlayer stream(path, GstRuntime::Output::Null);
    StateRequestLog log(stream);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Finished));
    const size_t asked = log.states().size();
    const size_t reported = recorder.statuses().size();

    stream.play();
    ASSERT_TRUE(log.waitForStates(asked + 1));
    EXPECT_EQ(log.states().size(), asked + 1);
    EXPECT_EQ(log.states().back(), GST_STATE_PLAYING);
    // Finished again after a fresh Playing.
    const auto deadline = Clock::now() + std::chrono::duration<double>(testsupport::realTimeBound(30.0));
    while (Clock::now() < deadline) {
        auto statuses = recorder.statuses();
        if (statuses.size() > reported + 1 && statuses.back() == StreamStatus::Finished) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto statuses = recorder.statuses();
    std::vector<StreamStatus> again(statuses.begin() + long(reported), statuses.end());
    ASSERT_FALSE(again.empty());
    EXPECT_NE(std::find(again.begin(), again.end(), StreamStatus::Playing), again.end());
    EXPECT_EQ(again.back(), StreamStatus::Finished);
}

TEST(GstStreamingPlayerUri, PlainPathsBecomeFileUris) {
    EXPECT_EQ(GstStreamingPlayer::uriFor("http://127.0.0.1:1/a.mp3"), "http://127.0.0.1:1/a.mp3");
    EXPECT_EQ(GstStreamingPlayer::uriFor("/tmp/a b.mp3"), "file:///tmp/a%20b.mp3");
}

TEST(BufferingRatio, NeverDividesByZero) {
    EXPECT_EQ(platform::bufferingRatioOf(100, 0), 0);
    EXPECT_EQ(platform::bufferingRatioOf(0, 0), 0);
    EXPECT_EQ(platform::bufferingRatioOf(100, -1), 0);
    EXPECT_DOUBLE_EQ(platform::bufferingRatioOf(50, 200), 0.25);
    EXPECT_DOUBLE_EQ(platform::bufferingRatioOf(300, 200), 1.0);
}

}  // namespace
