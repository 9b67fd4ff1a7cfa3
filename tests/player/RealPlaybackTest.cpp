#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>

#include "common/VLError.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "player/AudioAddress.h"
#include "player/LyricItem.h"
#include "player/LyricView.h"
#include "player/PlayerTestSupport.h"
#include "storage/DownloadFileLocation.h"
#include "platform/audio/ChainedOgg.h"
#include "platform/audio/OggPages.h"
#include "platform/audio/PipelineTeardown.h"
#include "platform/services/TaggedAudio.h"
#include "support/RealTimeBound.h"

namespace {

using SteadyTime = std::chrono::steady_clock;

// Follows the player like the song screen: the lyric line about to be sung
// at every progress report, and when the playing status came.
class FollowingDelegate : public playertest::RecordingDelegate {
public:
    explicit FollowingDelegate(LyricItem lyric) : lyric_(std::move(lyric)) {
        if (lyric_.lrcArray) view->setLrcArray(*lyric_.lrcArray);
    }
    void onVelmoPlayerPlaying() override {
        RecordingDelegate::onVelmoPlayerPlaying();
        if (!playingAt) playingAt = SteadyTime::now();
    }
    void onVelmoPlayerPercent(float percent, float position, float duration) override {
        RecordingDelegate::onVelmoPlayerPercent(percent, position, duration);
        highlighted.push_back(lyric_.indexOfFirstLineFrom(long(position) * 100));
        // The song screen hands the whole seconds to its lyric view.
        view->updateLyricWithTime(long(position));
        viewRows.push_back(view->highlightedRow());
    }
    std::optional<SteadyTime::time_point> playingAt;
    std::vector<long> highlighted;
    std::vector<long> viewRows;
    std::shared_ptr<LyricView> view = platform::construct<LyricView>(platform::Rect(0, 0, 320, 320));

private:
    LyricItem lyric_;
};

// The real streaming player on the null sink, on real time.
class RealPlaybackTest : public playertest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        loop().setClock(std::make_shared<platform::SteadyClock>());
        player = VelmoPlayer::create(std::make_shared<platform::GstStreamingPlayerFactory>(
            platform::GstRuntime::Output::Null));
        player->setUsageRecorder(nullptr);
        player->setRepeatMode(VelmoPlayer::RepeatRandom);  // stop after the song
    }
    double millisecondsToPlaying(const std::shared_ptr<FollowingDelegate>& follower) {
        player->setDelegate(follower);
        auto start = SteadyTime::now();
        player->play();
        EXPECT_TRUE(pumpUntil([&] { return follower->playingAt.has_value(); }, testsupport::realTimeBound(60)));
        return std::chrono::duration<double, std::milli>(follower->playingAt.value_or(start) - start).count();
    }
};

TEST_F(RealPlaybackTest, PlaysASongFromTheStandInToItsEndWhileTheLyricFollows) {
    server->music().addSong("song", standin::MusicService::makeWav(2.6));
    LyricItem lyric = LyricItem::parseLyric("[00:00.50]one\n[00:01.50]two\n[00:02.20]three");
    auto follower = std::make_shared<FollowingDelegate>(lyric);
    player->setPlaylist({song("song")}, 0);

    double ms = millisecondsToPlaying(follower);
    std::cout << "[ timing ] VelmoPlayer, http on loopback with the address fetch, play to playing: " << ms << " ms\n";
    ASSERT_TRUE(pumpUntil([&] { return follower->count("finish") > 0; }, testsupport::realTimeBound(30)));
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_EQ(follower->withoutPercents().back(), "pause");  // random mode stops after the song
    // Ticks at about 1 s and 2 s (and one on the duration): lines "two" and "three" come up in turn.
    ASSERT_GE(follower->percents.size(), 2u);
    EXPECT_NEAR(follower->percents.back()[2], 2.6, 0.05);
    EXPECT_EQ(follower->highlighted.front(), 0);
    EXPECT_NE(std::find(follower->highlighted.begin(), follower->highlighted.end(), 1), follower->highlighted.end());
    EXPECT_EQ(follower->highlighted.back(), 2);
    EXPECT_EQ(follower->viewRows.back(), 2);
    EXPECT_NE(std::find(follower->viewRows.begin(), follower->viewRows.end(), 1), follower->viewRows.end());
    EXPECT_GE(server->requestCount("/audio/song.wav"), 1u);
}

// The song screen's loop on the real pipeline: a short song from the
// stand-in, repeat all over one track, plays past its end again and again,
// its position moving after every fresh start.
TEST_F(RealPlaybackTest, AShortSongLoopsPastItsEndWithItsPositionMovingEachTime) {
    server->music().addSong("loop", standin::MusicService::makeWav(1.5));
    auto follower = std::make_shared<FollowingDelegate>(LyricItem());
    player->setRepeatMode(VelmoPlayer::RepeatAll);
    player->setPlaylist({song("loop")}, 0);
    player->setDelegate(follower);
    player->play();
    constexpr size_t kLoops = 5;
    ASSERT_TRUE(pumpUntil([&] { return follower->count("finish") >= kLoops + 1; }, testsupport::realTimeBound(60)))
        << "ends heard: " << follower->count("finish") << ", state " << player->playState();
    // Between two ends the song played: a progress report with its position past the start.
    size_t moved = 0;
    bool movedSinceEnd = false;
    for (size_t i = 0, p = 0; i < follower->events.size(); ++i) {
        if (follower->events[i] == "percent" && follower->percents[p++][1] > 0) movedSinceEnd = true;
        if (follower->events[i] == "finish") {
            moved += movedSinceEnd;
            movedSinceEnd = false;
        }
    }
    EXPECT_GE(moved, kLoops);
    EXPECT_GE(server->requestCount("/audio/loop.wav"), kLoops);
}

// A downloaded file and a song streamed from the stand-in both reach
// playing. How fast is a figure of bench_player_start; the bound here only
// catches a start that never comes, and holds at five programs per core.
TEST_F(RealPlaybackTest, ALocalFileAndAStreamBothReachPlaying) {
    server->music().addSong("web", standin::MusicService::makeWav(0.5));
    auto path = DownloadFileLocation::pathForDownloadedFileWithTitle("Local", "Singer");
    std::ofstream(path, std::ios::binary) << standin::MusicService::makeWav(0.5);
    struct Case {
        const char* what;
        std::shared_ptr<Track> track;
    };
    const Case cases[] = {
        {"a song streamed from the stand-in", song("web", server->music().audioUrl("web.wav"))},
        {"a downloaded file",
         Track::create("Local", "Singer", "local", std::nullopt, std::nullopt, 0, "src_download", "", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto follower = std::make_shared<FollowingDelegate>(LyricItem());
        player->setDelegate(follower);
        player->setPlaylist({c.track}, 0);
        player->play();
        EXPECT_TRUE(pumpUntil([&] { return follower->playingAt.has_value(); }, testsupport::realTimeBound(60)))
            << "state " << player->playState();
        EXPECT_EQ(player->playState(), VelmoPlayer::Playing);
        player->stop();
    }
}

// A song without a length that never ends (a WAV header, then silence sent
// chunked at full speed) is read no further than a song may be: the player
// says it is over the limit, as for a song that announces too much, stops,
// and the transfer ends.
TEST_F(RealPlaybackTest, ASongWithoutALengthThatNeverEndsIsSaidToBeOverTheLimit) {
    server->fail("/audio/endless.wav", standin::Failure::EndlessSong);
    auto follower = std::make_shared<FollowingDelegate>(LyricItem());
    player->setDelegate(follower);
    player->setPlaylist({song("endless", server->music().audioUrl("endless.wav"))}, 0);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return !follower->errors.empty(); },
                          testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
    EXPECT_EQ(follower->errors[0].code, VLError::DownloadTooLarge);
    EXPECT_EQ(follower->errors[0].localizedDescription,
              VLError::errorWithCode(VLError::DownloadTooLarge).localizedDescription);
    EXPECT_NE(player->playState(), VelmoPlayer::Playing);
    EXPECT_TRUE(server->waitUntilNoSongIsSent(
        testsupport::realTimeBound(std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds))));
    EXPECT_LT(server->songBytesSent(), std::size_t(platform::kMaxSongFileBytes) + 16u * 1024 * 1024);
}

// A song whose bytes open 2,000 logical Ogg streams, as a stream from the
// stand-in and as a downloaded song: the player says it cannot play it and
// goes on, the pipeline never starts a thread a stream, and nothing of its
// building or its teardown runs on the main thread.
TEST_F(RealPlaybackTest, ASongOfThousandsOfOggStreamsFailsWithoutHoldingTheMainThread) {
    const auto real = dataRoot / "real.ogg";
    ASSERT_TRUE(servicestest::writeOggVorbis(real, {}));
    std::ifstream in(real, std::ios::binary);
    const std::string realSong{std::istreambuf_iterator<char>(in), {}};
    const std::string hostile = audiotest::songOpeningManyStreams(realSong, 2000, audiotest::vorbisIdentification());
    server->route("GET", "/audio/many.ogg",
                  [hostile](const standin::LoggedRequest&) { return standin::Answer::text(hostile, "audio/ogg"); });
    auto path = DownloadFileLocation::pathForDownloadedFileWithTitle("Many", "Streams");
    std::ofstream(path, std::ios::binary) << hostile;
    struct Case {
        const char* what;
        std::shared_ptr<Track> track;
    };
    const Case cases[] = {
        {"a song streamed from the stand-in", song("many", server->url("audio/many.ogg"))},
        {"a downloaded song",
         Track::create("Many", "Streams", "local", std::nullopt, std::nullopt, 0, "src_download", "", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto follower = std::make_shared<FollowingDelegate>(LyricItem());
        player->setDelegate(follower);
        player->setPlaylist({c.track}, 0);
        loop().resetLongestStep();
        player->play();
        ASSERT_TRUE(pumpUntil([&] { return !follower->errors.empty(); }, testsupport::realTimeBound(60)));
        player->stop();
        platform::waitForPipelineTeardowns();
        const double longest = platform::toSeconds(loop().longestStep());
        std::cout << "[ figures ] " << c.what << " of " << hostile.size()
                  << " bytes opening 2,000 streams: the main thread's longest step " << longest * 1000 << " ms"
                  << std::endl;
        EXPECT_NE(player->playState(), VelmoPlayer::Playing);
        EXPECT_LT(longest, testsupport::realTimeBound(0.1));
    }
}

// A chained song of 20 links (a radio recording, an album in one file)
// plays through the music player to its end, streamed from the stand-in, as
// a downloaded song and as a song of the local music folder, and the main
// thread's longest step while it plays is told (the run loop times each of
// its steps).
TEST_F(RealPlaybackTest, AChainedSongOfManyLinksPlaysToItsEnd) {
    const std::string link = audiotest::encodedOggSong(dataRoot / "link.ogg", "opusenc", 2);
    ASSERT_FALSE(link.empty());
    const std::string chain = audiotest::chainOf(link, 20);
    server->route("GET", "/audio/chain.ogg",
                  [chain](const standin::LoggedRequest&) { return standin::Answer::text(chain, "audio/ogg"); });
    std::ofstream(DownloadFileLocation::pathForDownloadedFileWithTitle("Chain", "Links"), std::ios::binary) << chain;
    const auto local = dataRoot / "chain.ogg";
    std::ofstream(local, std::ios::binary) << chain;
    struct Case {
        const char* what;
        std::shared_ptr<Track> track;
    };
    const Case cases[] = {
        {"a song streamed from the stand-in", song("chain", server->url("audio/chain.ogg"))},
        {"a downloaded song",
         Track::create("Chain", "Links", "local", std::nullopt, std::nullopt, 0, "src_download", "", true)},
        {"a song of the local music folder",
         Track::create("Chain", "Links", "m", AudioAddress::fileURLWithPath(local.string()), std::nullopt, 0,
                       "src_local", "", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto follower = std::make_shared<FollowingDelegate>(LyricItem());
        player->setDelegate(follower);
        player->setPlaylist({c.track}, 0);
        loop().resetLongestStep();
        player->play();
        EXPECT_TRUE(pumpUntil([&] { return follower->count("finish") > 0 || !follower->errors.empty(); },
                              testsupport::realTimeBound(60)));
        EXPECT_TRUE(follower->errors.empty()) << follower->errors.front().localizedDescription;
        EXPECT_GT(follower->count("finish"), 0);
        player->stop();
        platform::waitForPipelineTeardowns();
        std::cout << "[ figures ] " << c.what << ", 20 links of " << chain.size()
                  << " bytes played to the end: the main thread's longest step "
                  << platform::toSeconds(loop().longestStep()) * 1000 << " ms" << std::endl;
    }
}

}  // namespace

namespace {

// A tap on the bar inside a later link of a chained song, streamed or a
// local file, then pause and play, as a listener does: the song pauses,
// plays again and moves on into its next link. GStreamer's Ogg demuxer
// cannot preroll after a seek that makes it change links, nor go on to the
// next link after any seek: with the seek made, the song stood still, said
// to play, and pause did nothing.
TEST_F(RealPlaybackTest, ASeekIntoALaterLinkOfAChainedSongLeavesItPlaying) {
    const std::string link = audiotest::encodedOggSong(dataRoot / "link.ogg", "vorbisenc", 30);
    ASSERT_FALSE(link.empty());
    const std::string chain = audiotest::chainOf(link, 4);
    server->route("GET", "/audio/chain.ogg",
                  [chain](const standin::LoggedRequest&) { return standin::Answer::text(chain, "audio/ogg"); });
    const auto local = dataRoot / "chain.ogg";
    std::ofstream(local, std::ios::binary) << chain;
    struct Case {
        const char* what;
        std::shared_ptr<Track> track;
    };
    const Case cases[] = {
        {"a song streamed from the stand-in", song("chain", server->url("audio/chain.ogg"))},
        {"a song of the local music folder",
         Track::create("Chain", "Links", "m", AudioAddress::fileURLWithPath(local.string()), std::nullopt, 0,
                       "src_local", "", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto follower = std::make_shared<FollowingDelegate>(LyricItem());
        player->setDelegate(follower);
        player->setPlaylist({c.track}, 0);
        player->play();
        ASSERT_TRUE(pumpUntil([&] { return player->isPlaying() && player->position() >= 0.2; },
                              testsupport::realTimeBound(30)));
        player->seekTo(7.5);  // inside the third link
        player->pause();
        EXPECT_TRUE(pumpUntil([&] { return player->isPause(); }, testsupport::realTimeBound(10)))
            << "pause did nothing after the seek";
        player->resume();
        // On past the end of the first link (3 s).
        EXPECT_TRUE(pumpUntil([&] { return player->isPlaying() && player->position() >= 3.3; },
                              testsupport::realTimeBound(15)))
            << "the song stood still at " << player->position();
        EXPECT_TRUE(follower->errors.empty());
        player->stop();
        platform::waitForPipelineTeardowns();
    }
}

}  // namespace
