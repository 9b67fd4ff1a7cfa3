#include <gtest/gtest.h>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ChainedOgg.h"
#include "WavWriter.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/GstSupport.h"
#include "platform/audio/OggLinkSpan.h"
#include "platform/audio/StreamRecorder.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;

// Each link lasts a second: a seek into the middle of link k asks for
// k + 0.5 s, and a song that plays on crosses into its next link soon.
constexpr int kLinks = 20;
constexpr double kLinkSeconds = 1.0;

// A song encoded by GStreamer into a file of its own: tenths of a second of
// tone through the encoder and, when given, a muxer. Empty when it could not be made.
std::string encodedSong(const std::filesystem::path& path, const std::string& encoder, const std::string& muxer,
                        int tenths) {
    std::string description = "audiotestsrc num-buffers=" + std::to_string(tenths) +
                              " samplesperbuffer=4800 ! audio/x-raw,rate=48000,channels=1 ! audioconvert ! " +
                              encoder + (muxer.empty() ? "" : " ! " + muxer) + " ! filesink name=out";
    return audiotest::encodedByGst(path, description, 20);
}

// What became of a seek made while the song played.
struct SeekOutcome {
    bool paused = false;    // the pause after the seek was reported
    double landed = -1;     // where the song stood once paused
    bool playsOn = false;   // played again, on into the next link (or to its end)
};

// Plays the song, seeks to `asked` once it plays, then pauses and plays it
// again, as a listener who taps the bar and then the button does. The
// commands run one after another on the stream's worker, so the pause
// reaches a pipeline that has made the seek: one left unable to preroll
// never reports it. Played again, the song must move on past the end of
// the link it landed in (links of `linkSeconds`; 0: a song of one link,
// 0.3 s on), where a demuxer that cannot go on to the next link stops.
SeekOutcome seekWhilePlaying(const std::string& address, double asked, double linkSeconds = 0) {
    SeekOutcome outcome;
    GstStreamingPlayer stream(address, GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    if (!recorder.waitFor(StreamStatus::Playing)) return outcome;
    // A listener taps the bar of a song that has started to move.
    const auto started = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(int(testsupport::kLargeWorkWaitSeconds)));
    while (stream.currentTime() < 0.2 && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stream.setCurrentTime(asked);
    stream.pause();
    outcome.paused = recorder.waitFor(StreamStatus::Paused, testsupport::realTimeBound(std::chrono::seconds(int(testsupport::kLargeWorkWaitSeconds))));
    if (!outcome.paused) {
        stream.stop();
        return outcome;
    }
    outcome.landed = stream.currentTime();
    const double onTo = linkSeconds > 0 ? (std::floor(outcome.landed / linkSeconds) + 1) * linkSeconds + 0.3
                                        : outcome.landed + 0.3;
    stream.play();
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(int(testsupport::kLargeWorkWaitSeconds)));
    while (std::chrono::steady_clock::now() < deadline && stream.status() != StreamStatus::Error) {
        if (stream.currentTime() >= onTo || stream.status() == StreamStatus::Finished) {
            outcome.playsOn = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stream.stop();
    return outcome;
}

std::size_t reportsOf(audiotest::StreamRecorder& recorder, StreamStatus status) {
    const auto statuses = recorder.statuses();
    return std::size_t(std::count(statuses.begin(), statuses.end(), status));
}

// Waits for one more report of the status than there were.
bool waitForAnother(audiotest::StreamRecorder& recorder, StreamStatus status, std::size_t before) {
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(int(testsupport::kLargeWorkWaitSeconds)));
    while (reportsOf(recorder, status) <= before) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        recorder.waitFor(status, std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class ChainedOggSeekTest : public testsupport::PlatformTest {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = dataRoot / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

struct ChainCase {
    const char* encoder;
    bool streamed;
};

class ChainedOggSeekEachLinkTest : public ChainedOggSeekTest, public ::testing::WithParamInterface<ChainCase> {};

// A seek into any link of a chained file, Vorbis or Opus, streamed or a
// local file, ends where the song plays on into its next links: GStreamer's
// Ogg demuxer cannot preroll after a flushing seek that changes its link
// (the song stood still at the tapped place, said to play, and pause and
// play did nothing), nor go on to the next link after any flushing seek,
// so no such seek is made.
TEST_P(ChainedOggSeekEachLinkTest, ASeekIntoEachLinkEndsWhereTheSongPlaysOn) {
    const ChainCase& c = GetParam();
    const std::string link = audiotest::encodedOggSong(dataRoot / "link.ogg", c.encoder, int(kLinkSeconds * 10));
    ASSERT_FALSE(link.empty()) << c.encoder;
    const std::string chain = audiotest::chainOf(link, kLinks);
    const std::string path = writeFile("chain.ogg", chain);
    standin::StandinServer server;
    server.route("GET", "/audio/chain.ogg",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(chain, "audio/ogg"); });
    const std::string address = c.streamed ? server.url("audio/chain.ogg") : GstStreamingPlayer::uriFor(path);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kLinks; ++k) {
        SCOPED_TRACE("a seek into link " + std::to_string(k + 1));
        const double asked = (k + 0.5) * kLinkSeconds;
        const SeekOutcome outcome = seekWhilePlaying(address, asked, kLinkSeconds);
        ASSERT_TRUE(outcome.paused) << "the seek left the pipeline unable to preroll: pause did nothing";
        EXPECT_GE(outcome.landed, 0);
        EXPECT_LE(outcome.landed, kLinks * kLinkSeconds);
        EXPECT_TRUE(outcome.playsOn) << "landed at " << outcome.landed << " and never reached the next link";
    }
    std::cout << "[ figures ] " << c.encoder << (c.streamed ? ", streamed" : ", local") << ": 20 seeks in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainedOggSeekEachLinkTest,
                         ::testing::Values(ChainCase{"vorbisenc", false}, ChainCase{"vorbisenc", true},
                                           ChainCase{"opusenc", false}, ChainCase{"opusenc", true}),
                         [](const auto& info) {
                             return std::string(info.param.encoder == std::string("vorbisenc") ? "Vorbis" : "Opus") +
                                    (info.param.streamed ? "Streamed" : "Local");
                         });

// Once the listener hears the last link, which has no next link to lose, a
// seek inside it lands where it is asked, and one back into an earlier
// link goes back as far as this link allows.
TEST_F(ChainedOggSeekTest, ASeekInsideTheLastLinkHeardLandsWhereAsked) {
    constexpr double kLinkSeconds = 3.0;
    const std::string link = audiotest::encodedOggSong(dataRoot / "link.ogg", "vorbisenc", int(kLinkSeconds * 10));
    ASSERT_FALSE(link.empty());
    const std::string path = writeFile("chain.ogg", audiotest::chainOf(link, 2));
    GstStreamingPlayer stream(GstStreamingPlayer::uriFor(path), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing));
    // Into the second and last link.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(int(testsupport::kLargeWorkWaitSeconds)));
    while (stream.currentTime() < kLinkSeconds + 0.8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    struct Step {
        double asked, expected;
    } steps[] = {{kLinkSeconds + 2.0, kLinkSeconds + 2.0},
                 {0.5, kLinkSeconds + platform::OggLinkSpan::kStartEdgeSeconds}};
    for (const auto& step : steps) {
        SCOPED_TRACE("asked " + std::to_string(step.asked));
        const std::size_t paused = reportsOf(recorder, StreamStatus::Paused);
        const std::size_t playing = reportsOf(recorder, StreamStatus::Playing);
        stream.setCurrentTime(step.asked);
        stream.pause();
        ASSERT_TRUE(waitForAnother(recorder, StreamStatus::Paused, paused)) << "pause did nothing after the seek";
        EXPECT_NEAR(stream.currentTime(), step.expected, 0.6);
        stream.play();
        ASSERT_TRUE(waitForAnother(recorder, StreamStatus::Playing, playing));
    }
    stream.stop();
}

// A song of one link, an MP3 and a WAV seek where they are asked to, as
// before: nothing is kept from them.
TEST_F(ChainedOggSeekTest, ASongOfOneLinkAnMp3AndAWavSeekWhereAsked) {
    constexpr double kAsked = 3.5;
    ASSERT_TRUE(audiotest::writeSineWav(dataRoot / "song.wav", 48000, 1, 6.0, 440, 0.3));
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"one-link Vorbis", writeFile("one.ogg", audiotest::encodedOggSong(dataRoot / "v.ogg", "vorbisenc", 60))},
        {"one-link Opus", writeFile("one.opus", audiotest::encodedOggSong(dataRoot / "o.ogg", "opusenc", 60))},
        {"MP3", writeFile("song.mp3", encodedSong(dataRoot / "m.mp3", "lamemp3enc", "", 60))},
        {"WAV", (dataRoot / "song.wav").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(std::filesystem::file_size(c.path), 0u);
        const SeekOutcome outcome = seekWhilePlaying(GstStreamingPlayer::uriFor(c.path), kAsked);
        ASSERT_TRUE(outcome.paused);
        // Where the demuxer finds a packet to start from: within a packet's span.
        EXPECT_NEAR(outcome.landed, kAsked, 0.6);
        EXPECT_TRUE(outcome.playsOn);
    }
}

}  // namespace
