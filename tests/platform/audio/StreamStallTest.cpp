#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "EncodedSong.h"
#include "ProcessThreads.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/StreamRecorder.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;

constexpr double kSongSeconds = 6.0;
// The server sends the first three quarters of the song's bytes, some 4.5 s
// of it, and stalls: with half, GStreamer's download buffer now and then
// waited for more before it let the song start, as it may.
constexpr double kPartSent = 0.75;
constexpr double kSecondsSent = kSongSeconds * kPartSent;

std::size_t lastIndexOf(const std::vector<StreamStatus>& statuses, StreamStatus status) {
    const auto found = std::find(statuses.rbegin(), statuses.rend(), status);
    return found == statuses.rend() ? statuses.size() : std::size_t(statuses.rend() - found - 1);
}

struct StallCase {
    const char* name;
    const char* muxer;  // nullptr: a WAV file
    bool withoutLength;
    // A WAV with a length starts on what came; a Matroska song's demuxer
    // reads on past it first, and one without a length is buffered whole.
    bool playsWhatCameFirst;
};

class StreamStallTest : public testsupport::PlatformTest, public ::testing::WithParamInterface<StallCase> {
protected:
    std::string songOf(const StallCase& c) {
        if (!c.muxer) return standin::MusicService::makeWav(kSongSeconds, 44100);
        return audiotest::encodedSong(dataRoot / "made", c.muxer, "vorbisenc", int(kSongSeconds * 10));
    }
};

// A server that sends most of a song and then stalls: the
// stream plays no further than what came and says it is buffering for as
// long as nothing more comes (a song with a length after playing what came,
// one without from its start), then plays the rest to its end once it comes,
// at the song's own pace: neither waiting for good nor ending early.
TEST_P(StreamStallTest, AStreamWaitsWhileItsServerStallsAndPlaysTheRestWhenItComes) {
    const StallCase& c = GetParam();
    const std::string song = songOf(c);
    ASSERT_FALSE(song.empty());
    const std::size_t first = std::size_t(double(song.size()) * kPartSent);
    const std::string path = "/audio/song1.wav";
    standin::StandinServer server;
    server.music().addSong("song1", song);
    server.meter(path, first, c.withoutLength);
    GstStreamingPlayer stream(server.music().audioUrl("song1.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();

    ASSERT_TRUE(server.waitUntilSent(path, first));
    std::size_t from = 0;
    if (c.playsWhatCameFirst) {
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));
        from = lastIndexOf(recorder.statuses(), StreamStatus::Playing) + 1;
    }
    ASSERT_TRUE(recorder.waitForFrom(from, StreamStatus::Buffering)) << "played on past what came";
    const auto stalled = std::chrono::steady_clock::now();
    const double stalledAt = stream.currentTime();
    EXPECT_EQ(stream.status(), StreamStatus::Buffering);
    EXPECT_LE(stalledAt, kSecondsSent + 0.35) << "played past the " << kSecondsSent << " s that came";
    const std::size_t beforeTheRest = recorder.statuses().size();

    server.letGo(path, song.size());
    const auto said = [&] {
        std::string text;
        for (auto status : recorder.statuses()) text += std::to_string(int(status)) + " ";
        return "statuses " + text;
    };
    ASSERT_TRUE(recorder.waitForFrom(beforeTheRest, StreamStatus::Finished))
        << "still " << int(stream.status()) << " at " << stream.currentTime() << " s with the whole song sent; "
        << said();
    const double tookSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stalled).count();
    const auto statuses = recorder.statuses();
    EXPECT_LT(lastIndexOf(statuses, StreamStatus::Buffering), lastIndexOf(statuses, StreamStatus::Playing))
        << "finished without saying it played the rest; " << said();
    if (!c.withoutLength) {
        EXPECT_NEAR(stream.duration(), kSongSeconds, 0.1);
        EXPECT_NEAR(stream.currentTime(), kSongSeconds, 0.1);
    }
    // The rest is heard, not skipped: it takes its own length to play.
    EXPECT_GE(tookSeconds, (kSongSeconds - stalledAt) * 0.9);
}

INSTANTIATE_TEST_SUITE_P(Servers, StreamStallTest,
                         ::testing::Values(StallCase{"WavWithItsLength", nullptr, false, true},
                                           StallCase{"MatroskaWithItsLength", "matroskamux", false, false},
                                           StallCase{"MatroskaWithoutALength", "matroskamux", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream stopped while it waits for a stalled server, its buffer asked
// how full it is at each report, lets its threads go, and the song plays
// whole in a stream after it.
TEST_F(StreamStallTest, AStreamStoppedWhileItWaitsForItsServerEndsAndTheNextPlays) {
    const std::string song = standin::MusicService::makeWav(kSongSeconds, 44100);
    const std::string path = "/audio/song1.wav";
    standin::StandinServer server;
    server.music().addSong("song1", song);
    server.meter(path, std::size_t(double(song.size()) * kPartSent));
    server.music().addSong("warm", standin::MusicService::makeWav(0.5));
    {
        // The threads GStreamer and the stand-in keep from one stream to the next.
        GstStreamingPlayer warm(server.music().audioUrl("warm.wav"), GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(warm);
        warm.play();
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Finished));
    }
    const std::size_t threadsBefore = audiotest::threadsNow();
    {
        GstStreamingPlayer stream(server.music().audioUrl("song1.wav"), GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));
        ASSERT_TRUE(recorder.waitForFrom(lastIndexOf(recorder.statuses(), StreamStatus::Playing) + 1,
                                         StreamStatus::Buffering));
        stream.stop();
        EXPECT_EQ(stream.status(), StreamStatus::Idle);
    }
    // The teardown runs on the stream's worker: its threads go once it ends.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(30));
    while (audiotest::threadsNow() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(audiotest::threadsNow(), threadsBefore) << "the stopped stream's threads stayed";

    server.letGo(path, song.size());
    GstStreamingPlayer next(server.music().audioUrl("song1.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(next);
    next.play();
    EXPECT_TRUE(recorder.waitFor(StreamStatus::Finished));
}

}  // namespace
