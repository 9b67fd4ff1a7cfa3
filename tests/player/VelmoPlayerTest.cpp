#include "player/PlayerTestSupport.h"

#include "common/VLError.h"
#include "platform/foundation/UserDefaults.h"
#include "support/AnswersHandled.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using platform::StreamStatus;
using playertest::PlayerTest;

using VelmoPlayerTest = PlayerTest;

// The -1 fallback shows that first use really wrote the key, with RepeatAll stored as 1.
TEST_F(VelmoPlayerTest, FirstUseWritesRepeatAllAndLaterUsesKeepTheStoredMode) {
    EXPECT_EQ(player->repeatMode(), VelmoPlayer::RepeatAll);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("repeat_mode", -1), 1);
    player->setRepeatMode(VelmoPlayer::RepeatRandom);
    platform::UserDefaults::standard().reload();  // what a new launch reads
    // A player created after the reload reads the mode the earlier one stored.
    EXPECT_EQ(VelmoPlayer::create(streams)->repeatMode(), VelmoPlayer::RepeatRandom);
    EXPECT_EQ(player->curIndex(), -1);
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
}

// Installing a list posts show_floatview once with the index as its info and creates no stream.
TEST_F(VelmoPlayerTest, InstallingAListPostsTheFloatViewOnceAndStartsNothing) {
    auto list = songs(3);
    player->setPlaylist(list, 1);
    EXPECT_EQ(player->curIndex(), 1);
    EXPECT_EQ(player->track(), list[1]);
    EXPECT_EQ(log->count("show_floatview"), 1u);
    EXPECT_EQ(log->infos.back(), nlohmann::json(1));

    // The same list and entry again (even as new but equal tracks): nothing at all.
    player->setPlaylist(songs(3), 1);
    EXPECT_EQ(log->count("show_floatview"), 1u);
    EXPECT_TRUE(streams->streams().empty());
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 0u);

    // Tracks without feed id never compare equal: always reinstalled.
    auto banner = song("md5x", std::nullopt, std::nullopt);
    player->setPlaylist({banner}, 0);
    player->setPlaylist({banner}, 0);
    EXPECT_EQ(log->count("show_floatview"), 3u);
}

TEST_F(VelmoPlayerTest, AnIndexOutsideTheListAndAnEmptyListNeverFail) {
    auto list = songs(3);
    // An index past the end wraps: 4 in a list of three gives 1.
    player->setPlaylist(list, 4);
    EXPECT_EQ(player->curIndex(), 1);
    // A negative index wraps from the end: -1 gives 2.
    player->setPlaylist(list, -1);
    EXPECT_EQ(player->curIndex(), 2);
    // An empty list leaves no current entry, and every command after it is a no-op: no stream, no
    // state change and no usage record.
    player->setPlaylist({}, 5);
    EXPECT_EQ(player->curIndex(), -1);
    EXPECT_EQ(player->track(), nullptr);
    player->play();
    player->next();
    player->prev();
    player->pause();
    player->seekTo(3);
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_TRUE(streams->streams().empty());
    EXPECT_TRUE(usage.empty());
}

TEST_F(VelmoPlayerTest, PlayFetchesTheStreamAddressAndPlaysIt) {
    auto list = songs(2);
    player->setPlaylist(list, 0);
    player->play();
    // Loading is set at once, before the address request has answered.
    EXPECT_EQ(player->playState(), VelmoPlayer::Loading);
    auto stream = waitForStream(1);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->url(), server->url("audio/md50.mp3"));
    // The fetched address is stored in the track, so a later play of it needs no new request.
    EXPECT_EQ(list[0]->audioFileURL(), server->url("audio/md50.mp3"));  // kept in the track

    auto request = server->requestsTo("/zorvekData/getmp3Link.php").at(0);
    EXPECT_EQ(request.queryValue("md5"), "md50");
    EXPECT_EQ(request.queryValue("version"), "1.0");

    EXPECT_EQ(player->playState(), VelmoPlayer::Playing);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->hasProgressTimer());
    // The delegate hears the change, then loading, then playing; percent reports are filtered out
    // here.
    EXPECT_EQ(delegate->withoutPercents(), (std::vector<std::string>{"changed", "loading", "playing"}));
    EXPECT_EQ(log->names, (std::vector<std::string>{"show_floatview", "track_changed", "track_loaded"}));
    EXPECT_EQ(log->objects[1], list[0]);
    // One usage record is written for this play start.
    EXPECT_EQ(usage, std::vector<std::string>{"2:md50"});
}

TEST_F(VelmoPlayerTest, ProgressIsReportedEverySecondAndOnDurationChanges) {
    player->setPlaylist(songs(1), 0);
    player->play();
    auto stream = waitForStream(1);
    // A duration report triggers an immediate progress report, before any timer tick.
    stream->reportDuration(200);
    loop().runOnce();
    ASSERT_EQ(delegate->percents.size(), 1u);
    // Each progress entry holds the fraction played, the seconds elapsed and the duration.
    EXPECT_EQ(delegate->percents[0], (std::vector<float>{0, 0, 200}));
    advance(3);
    ASSERT_EQ(delegate->percents.size(), 4u);
    // Three ticks later the fourth entry is 3 s of 200: fraction 0.015, elapsed 3, duration 200.
    EXPECT_EQ(delegate->percents[3], (std::vector<float>{3.0f / 200, 3, 200}));
    EXPECT_NEAR(player->duration(), 200, 1e-9);
}

TEST_F(VelmoPlayerTest, ProgressWithoutADurationReportsZeros) {
    player->setPlaylist(songs(1), 0);
    player->play();
    waitForStream(1);
    advance(1);
    ASSERT_EQ(delegate->percents.size(), 1u);
    // Without a known duration the tick still reports, with fraction and duration 0.
    EXPECT_EQ(delegate->percents[0], (std::vector<float>{0, 0, 0}));
}

TEST_F(VelmoPlayerTest, OutsideChineseEverySongStopsTwentyNineSecondsIn) {
    struct Case {
        const char* language;
        bool stops;
    };
    // Only zh-Hans plays on; zh-Hant and en are both limited.
    for (const Case& c : {Case{"en", true}, Case{"zh-Hant", true}, Case{"zh-Hans", false}}) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        delegate->events.clear();
        // Stopping first clears the previous case's stream so each language starts from the same
        // state.
        player->stop();
        player->setPlaylist(songs(2), 0);
        // The factory keeps streams across cases, so the wait is for one more than were already
        // made.
        size_t made = streams->streams().size();
        player->play();
        auto stream = waitForStream(made + 1);
        stream->reportDuration(240);
        advance(28);
        EXPECT_EQ(player->playState(), VelmoPlayer::Playing);
        advance(1);  // the tick at 29 s
        if (c.stops) {
            EXPECT_EQ(delegate->withoutPercents().back(), "pause");
            EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
            // Reaching the limit drops the stream after stopping it once and stops the progress
            // timer.
            EXPECT_EQ(player->stream(), nullptr);
            EXPECT_EQ(stream->stopCount(), 1);
            EXPECT_FALSE(player->hasProgressTimer());
            EXPECT_EQ(player->curIndex(), 0);  // list and track stay
            EXPECT_EQ(currentMd5(), "md50");
        } else {
            // In zh-Hans the song is still playing at 129 s.
            advance(100);
            EXPECT_EQ(player->playState(), VelmoPlayer::Playing);
            EXPECT_EQ(delegate->count("pause"), 0u);
        }
    }
}

TEST_F(VelmoPlayerTest, PlayAfterTheLimitStartsTheSongAgainFromTheBeginning) {
    setLanguage("en");
    player->setPlaylist(songs(1), 0);
    player->play();
    waitForStream(1);
    advance(30);
    ASSERT_EQ(player->playState(), VelmoPlayer::Idle);
    // The new stream is built from the address already stored in the track.
    player->play();  // the fetched address is kept: no new request
    ASSERT_EQ(streams->streams().size(), 2u);
    loop().runOnce();
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 1u);
    // The new stream starts at position 0 rather than where the limit stopped it.
    EXPECT_EQ(streams->last()->currentTime(), 0);
    EXPECT_EQ(player->playState(), VelmoPlayer::Playing);
}

TEST_F(VelmoPlayerTest, NextAndPrevFollowTheRepeatMode) {
    struct Case {
        long mode;
        int listSize;
        long start;
        bool forward;
        long expected;  // -2: nothing happens
    };
    // RepeatAll wraps both ways; in a one-track list next replays index 0 while prev does nothing;
    // RepeatOne keeps the index but still announces a change; RepeatRandom uses the random value
    // modulo the list size in either direction.
    const Case cases[] = {
        {VelmoPlayer::RepeatAll, 3, 0, true, 1},   {VelmoPlayer::RepeatAll, 3, 2, true, 0},
        {VelmoPlayer::RepeatAll, 3, 0, false, 2},  {VelmoPlayer::RepeatAll, 3, 2, false, 1},
        {VelmoPlayer::RepeatAll, 1, 0, true, 0},   {VelmoPlayer::RepeatAll, 1, 0, false, -2},
        {VelmoPlayer::RepeatOne, 3, 1, true, 1},   {VelmoPlayer::RepeatOne, 3, 1, false, 1},
        {VelmoPlayer::RepeatRandom, 3, 0, true, 2}, {VelmoPlayer::RepeatRandom, 3, 0, false, 2},
        {7, 3, 1, true, 2},                          {7, 3, 1, false, 0},  // unknown modes step like repeat all
    };
    player->setRandomSource([] { return uint32_t(4000000001u); });  // 4000000001 % 3 == 2
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " size " + std::to_string(c.listSize) + " from " +
                     std::to_string(c.start) + (c.forward ? " next" : " prev"));
        // Each case stops first so the previous case's stream and state do not affect it.
        player->stop();
        player->setRepeatMode(c.mode);
        player->setPlaylist(songs(c.listSize), c.start);
        size_t changedBefore = delegate->changedTo.size();
        c.forward ? player->next() : player->prev();
        // -2 marks a command that must change neither the index nor the delegate's change list.
        if (c.expected == -2) {
            EXPECT_EQ(player->curIndex(), c.start);
            EXPECT_EQ(delegate->changedTo.size(), changedBefore);
        } else {
            EXPECT_EQ(player->curIndex(), c.expected);
            EXPECT_EQ(currentMd5(), "md5" + std::to_string(c.expected));
            EXPECT_EQ(delegate->changedTo.size(), changedBefore + 1);
        }
    }
}

TEST_F(VelmoPlayerTest, AtTheEndOfATrackTheRepeatModeDecidesWhatFollows) {
    struct Case {
        long mode;
        long nextIndex;  // -1: playback stops
    };
    // At a natural end RepeatOne replays entry 1, RepeatAll moves on to entry 2, and RepeatRandom
    // stops playback.
    for (const Case& c : {Case{VelmoPlayer::RepeatOne, 1}, Case{VelmoPlayer::RepeatAll, 2},
                          Case{VelmoPlayer::RepeatRandom, -1}}) {
        SCOPED_TRACE(c.mode);
        player->stop();
        delegate->events.clear();
        player->setRepeatMode(c.mode);
        player->setPlaylist(songs(3), 1);
        size_t made = streams->streams().size();
        player->play();
        auto stream = waitForStream(made + 1);
        // The finish report is queued; runOnce delivers it.
        stream->finish();
        loop().runOnce();
        EXPECT_EQ(delegate->count("finish"), 1u);
        if (c.nextIndex >= 0) {
            EXPECT_EQ(player->curIndex(), c.nextIndex);
            auto following = waitForStream(made + 2);
            // The next stream plays the address the server gave for that entry's md5.
            EXPECT_EQ(following->url(), server->url("audio/md5" + std::to_string(c.nextIndex) + ".mp3"));
            EXPECT_TRUE(player->isPlaying());
        } else {
            EXPECT_EQ(delegate->withoutPercents().back(), "pause");
            EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
            EXPECT_EQ(player->stream(), nullptr);
            // After the stop the index stays on the track that ended.
            EXPECT_EQ(player->curIndex(), 1);
        }
    }
}

TEST_F(VelmoPlayerTest, NinePlaybackErrorsInARowSkipAndTheTenthStops) {
    // Every address is too short to name anything: each start is a playback error.
    std::vector<std::shared_ptr<Track>> list;
    // Every play start fails on its own, so the whole chain runs inside play() with no pumping.
    for (int i = 0; i < 3; ++i) list.push_back(song("bad" + std::to_string(i), "x"));
    player->setPlaylist(list, 0);
    player->play();
    EXPECT_EQ(delegate->count("error-999"), 10u);
    // Each of the ten failures was a fresh start and posted changed and track_loaded.
    EXPECT_EQ(delegate->count("changed"), 10u);
    EXPECT_EQ(log->count("track_loaded"), 10u);
    EXPECT_EQ(player->errorCount(), 10);
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_FALSE(player->hasProgressTimer());
    // Nine skips from entry 0 in a list of three land on 9 mod 3 = 0.
    EXPECT_EQ(player->curIndex(), 0);  // nine steps through three tracks
}

TEST_F(VelmoPlayerTest, StreamErrorsSkipUntilAStreamPlaysAgain) {
    auto list = songs(3);
    player->setPlaylist(list, 0);
    // With commands not followed, streams report nothing themselves; the test reports errors and
    // Playing by hand.
    streams->setFollowsCommands(false);
    player->play();
    // Each stream error yields error-998 and a skip to the next entry and a new stream.
    for (int i = 0; i < 4; ++i) {
        auto stream = waitForStream(size_t(i + 1));
        stream->reportError({"test", 1, "broken"});
        loop().runOnce();
    }
    EXPECT_EQ(delegate->count("error-998"), 4u);
    EXPECT_EQ(player->errorCount(), 4);
    auto stream = waitForStream(5);
    stream->report(StreamStatus::Playing);
    loop().runOnce();
    EXPECT_EQ(player->errorCount(), 0);  // the count starts again
    // Four skips from 0 in a list of three: 1, 2, 0, 1.
    EXPECT_EQ(player->curIndex(), 1);
}

TEST_F(VelmoPlayerTest, AOneTrackListStopsAtTheFirstStreamError) {
    player->setPlaylist(songs(1), 0);
    streams->setFollowsCommands(false);
    player->play();
    auto stream = waitForStream(1);
    stream->reportError({"test", 1, "broken"});
    // In a one-track list the error stops playback rather than skipping to the same track again.
    loop().runOnce();
    EXPECT_EQ(delegate->withoutPercents(), (std::vector<std::string>{"changed", "loading", "error-998"}));
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_EQ(player->stream(), stream);  // left in place
    EXPECT_EQ(streams->streams().size(), 1u);
}

// A stream refused for announcing more than a song may hold says so with the
// download's own text for a file over the limit, not as a broken stream.
TEST_F(VelmoPlayerTest, AStreamRefusedForItsSizeSaysItIsOverTheLimit) {
    player->setPlaylist(songs(1), 0);
    streams->setFollowsCommands(false);
    player->play();
    auto stream = waitForStream(1);
    // This error code from the stream maps to VLError::DownloadTooLarge with that error's own text
    // rather than error-998.
    stream->reportError({"GStreamer", platform::kStreamTooLargeErrorCode, "too large"});
    loop().runOnce();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, VLError::DownloadTooLarge);
    EXPECT_EQ(delegate->errors[0].localizedDescription,
              VLError::errorWithCode(VLError::DownloadTooLarge).localizedDescription);
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
}

TEST_F(VelmoPlayerTest, AFailedAddressFetchReportsOnceAndDoesNotSkip) {
    player->setPlaylist(songs(3), 0);
    // The request is dropped, so the fetch fails as a connection would.
    server->fail("/zorvekData/getmp3Link.php", standin::Failure::Drop);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return !delegate->errors.empty(); }));
    // The fetch failure is error-1000, reported once, with no skip to another entry.
    EXPECT_EQ(delegate->withoutPercents(), (std::vector<std::string>{"changed", "loading", "error-1000"}));
    EXPECT_EQ(delegate->errors[0].localizedDescription, VLError::errorWithCode(-1000).localizedDescription);
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_EQ(player->curIndex(), 0);
    EXPECT_EQ(log->count("track_loaded"), 0u);
    // A failed fetch does not add to the run of errors that leads to skipping.
    EXPECT_EQ(player->errorCount(), 0);
}

TEST_F(VelmoPlayerTest, UnusableAddressAnswersAreRefusedWithoutSkipping) {
    struct Case {
        const char* what;
        std::string body;
    };
    // An answer is usable only if code is the number 1 and data is an object whose mp3link is an
    // http or https address; a file URL, a plain path or another scheme is refused like a
    // malformed body.
    const Case cases[] = {
        {"empty body", ""},
        {"not JSON", "<html>"},
        {"another code", R"({"code":0,"data":{"mp3link":"http://127.0.0.1/a.mp3"}})"},
        {"code as text", R"({"code":"1","data":{"mp3link":"http://127.0.0.1/a.mp3"}})"},
        {"data missing", R"({"code":1})"},
        {"data not an object", R"({"code":1,"data":"http://127.0.0.1/a.mp3"})"},
        {"a bare value", R"(1)"},
        {"a local file the service chose", R"({"code":1,"data":{"mp3link":"file:///etc/passwd"}})"},
        {"a plain path", R"({"code":1,"data":{"mp3link":"/etc/passwd"}})"},
        {"another scheme", R"({"code":1,"data":{"mp3link":"ftp://127.0.0.1/a.mp3"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player->stop();
        delegate->events.clear();
        server->setAnswer("/zorvekData/getmp3Link.php", standin::Answer::text(c.body, "application/json"));
        // Fresh tracks each case, so the stored address checked at the end starts empty.
        auto list = songs(2);
        player->setPlaylist(list, 0);
        player->play();
        // Waits until some event other than loading arrives, which for these bodies is the error.
        ASSERT_TRUE(pumpUntil([&] { return !delegate->events.empty() && delegate->events.back() != "loading"; }));
        EXPECT_EQ(delegate->withoutPercents(), (std::vector<std::string>{"changed", "loading", "error-999"}));
        EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
        EXPECT_EQ(player->curIndex(), 0);
        EXPECT_TRUE(streams->streams().empty());
        // A refused answer leaves no address stored in the track.
        EXPECT_FALSE(list[0]->audioFileURL().has_value());
    }
}

TEST_F(VelmoPlayerTest, PauseWhileFetchingTheAddressAbandonsItQuietly) {
    player->setPlaylist(songs(2), 0);
    // The request is held on the server so the pause lands while the fetch is outstanding.
    server->hold("/zorvekData/getmp3Link.php");
    player->play();
    ASSERT_TRUE(server->waitUntilHeld("/zorvekData/getmp3Link.php"));
    player->pause();
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_EQ(delegate->withoutPercents(), (std::vector<std::string>{"changed", "loading", "pause"}));
    // The pause itself posts track_loaded once, and nothing later posts another.
    EXPECT_EQ(log->count("track_loaded"), 1u);
    server->release("/zorvekData/getmp3Link.php");
    // Whatever still arrives (the address, or the cancellation) changes nothing.
    for (int i = 0; i < 20; ++i) {
        loop().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(delegate->withoutPercents(), (std::vector<std::string>{"changed", "loading", "pause"}));
    EXPECT_TRUE(streams->streams().empty());
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
}

TEST_F(VelmoPlayerTest, StopWhileFetchingDropsTheAddressAndReportsNothing) {
    player->setPlaylist(songs(1), 0);
    server->hold("/zorvekData/getmp3Link.php");
    player->play();
    ASSERT_TRUE(server->waitUntilHeld("/zorvekData/getmp3Link.php"));
    player->stop();
    server->release("/zorvekData/getmp3Link.php");
    for (int i = 0; i < 20; ++i) {
        loop().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stop reports no pause event, and the late answer reports nothing either.
    EXPECT_EQ(delegate->withoutPercents(), (std::vector<std::string>{"changed", "loading"}));
    EXPECT_TRUE(streams->streams().empty());
}

// A listener pauses or stops the moment loading is announced, before the
// address request goes out: the address that then arrives starts nothing.
TEST_F(VelmoPlayerTest, AnAddressArrivingAfterAPauseOrStopStartsNothing) {
    struct Case { const char* name; std::function<void(VelmoPlayer&)> act; };
    // Each case pauses or stops from inside the loading callback, before play returns.
    const Case cases[] = {{"pause", [](VelmoPlayer& p) { p.pause(); }}, {"stop", [](VelmoPlayer& p) { p.stop(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = streams->streams().size();
        const auto asked = server->requestCount("/zorvekData/getmp3Link.php");
        player->setPlaylist(songs(2), 0);
        bool acted = false;
        delegate->whenLoading = [&] {
            // The flag keeps the action to one call should loading be announced again.
            if (acted) return;
            acted = true;
            c.act(*player);
        };
        player->play();
        // The callback is cleared so later loading announcements run nothing.
        delegate->whenLoading = nullptr;
        ASSERT_TRUE(
            pumpUntil([&] { return testsupport::answersHandled(*server, "/zorvekData/getmp3Link.php", asked + 1); }));
        // A further 0.3 s of pumping lets that answer reach the player before the checks.
        pumpUntil([] { return false; }, 0.3);  // the address has arrived
        EXPECT_EQ(streams->streams().size(), made);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_NE(player->playState(), VelmoPlayer::Loading);
        // Stops so the next case starts from a stopped player.
        player->stop();
    }
}

TEST_F(VelmoPlayerTest, PauseResumeAndSeekAct) {
    player->setPlaylist(songs(1), 0);
    player->play();
    auto stream = waitForStream(1);
    player->seekTo(12);
    // A seek while playing reaches the stream.
    EXPECT_EQ(stream->seeks(), std::vector<double>{12});
    player->pause();
    loop().runOnce();
    EXPECT_TRUE(player->isPause());
    EXPECT_FALSE(player->hasProgressTimer());
    EXPECT_EQ(delegate->withoutPercents().back(), "pause");
    // While paused the seek is not passed on, so still only the 12 s seek is recorded.
    player->seekTo(30);  // only while playing
    EXPECT_EQ(stream->seeks().size(), 1u);
    player->resume();
    loop().runOnce();
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    loop().runOnce();
    player->play();  // a paused stream resumes, counted as a play start
    loop().runOnce();
    EXPECT_TRUE(player->isPlaying());
    // Play, resume and the later play each started the same stream, three in all.
    EXPECT_EQ(stream->playCount(), 3);
    // Only play writes a usage record; resume does not, so two records.
    EXPECT_EQ(usage.size(), 2u);
    EXPECT_EQ(streams->streams().size(), 1u);
}

TEST_F(VelmoPlayerTest, BufferingIsReportedAsLoading) {
    player->setPlaylist(songs(1), 0);
    player->play();
    auto stream = waitForStream(1);
    // A Buffering report returns the player to Loading and posts track_loading.
    stream->report(StreamStatus::Buffering);
    stream->reportBufferingRatio(0.25);
    loop().runOnce();
    EXPECT_EQ(player->playState(), VelmoPlayer::Loading);
    EXPECT_EQ(log->names.back(), "track_loading");
    EXPECT_EQ(delegate->ratios, std::vector<float>{0.25f});
    auto events = delegate->withoutPercents();
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"loading", "buffering"}));
    // Seeking while loading does nothing.
    player->seekTo(5);
    // Seeking is refused while loading, just as while paused.
    EXPECT_TRUE(stream->seeks().empty());
}

TEST_F(VelmoPlayerTest, ReportsOfAReplacedStreamAreIgnored) {
    player->setPlaylist(songs(2), 0);
    player->play();
    auto first = waitForStream(1);
    player->next();
    auto second = waitForStream(2);
    ASSERT_NE(first, second);
    size_t before = delegate->events.size();
    // After next replaced it, the first stream's error and finish must change nothing.
    first->reportError({"test", 1, "late"});
    first->finish();
    loop().runOnce();
    EXPECT_EQ(delegate->events.size(), before);
    EXPECT_EQ(player->curIndex(), 1);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(VelmoPlayerTest, ClearingTheListLeavesTheStreamPlaying) {
    player->setPlaylist(songs(1), 0);
    player->play();
    auto stream = waitForStream(1);
    // Clearing the list drops the track and index but neither stops nor releases the stream.
    player->clearPlayList();
    EXPECT_EQ(player->track(), nullptr);
    EXPECT_EQ(player->curIndex(), -1);
    EXPECT_EQ(player->stream(), stream);
    EXPECT_EQ(stream->status(), StreamStatus::Playing);
    // With no current track, play does not touch the stream: its play count stays 1.
    player->play();
    EXPECT_EQ(stream->playCount(), 1);
}

TEST_F(VelmoPlayerTest, TheAudioSessionFollowsPlayAndPause) {
    auto& session = platform::AudioSession::sharedInstance();
    player->setPlaylist(songs(1), 0);
    player->play();
    waitForStream(1);
    // While playing, the session uses PlayAndRecord without mixing and with the speaker override
    // on.
    EXPECT_EQ(session.category(), platform::AudioSession::Category::PlayAndRecord);
    EXPECT_FALSE(session.options().mixWithOthers);
    EXPECT_TRUE(session.speakerOverride());
    player->pause();
    // After pause, mixing with others is on and the speaker override stays.
    EXPECT_TRUE(session.options().mixWithOthers);
    EXPECT_TRUE(session.speakerOverride());
}

}  // namespace

namespace stalls {

// How the stream started after a song's end behaves: as a stream whose
// pipeline stalled would.
enum class Restart { SaysNothing, BuffersThenSaysNothing, PlaysWithoutMoving };

// Labels for SCOPED_TRACE messages.
const char* nameOf(Restart r) {
    switch (r) {
        case Restart::SaysNothing: return "says nothing";
        case Restart::BuffersThenSaysNothing: return "buffers, then says nothing";
        case Restart::PlaysWithoutMoving: return "plays without moving";
    }
    // Covers a value outside the listed enumerators.
    return "";
}

// What can happen around the end of a looping song, in any order: the end
// report, a progress tick, a Next command, a seek.
enum class Happening { End, Tick, Next, Seek };

// Labels for SCOPED_TRACE messages.
const char* nameOf(Happening h) {
    switch (h) {
        case Happening::End: return "end";
        case Happening::Tick: return "tick";
        case Happening::Next: return "next";
        case Happening::Seek: return "seek";
    }
    return "";
}

}  // namespace stalls

// The song screen loops one song. Whatever order its end, the progress
// timer, a command and a seek come in, and however the stream started
// after it stalls, the desktop never hears "Playing" for long at one
// position, and the song plays on with its position moving.
TEST_F(VelmoPlayerTest, EveryOrderingAtTheEndOfALoopingSongEndsWithItPlayingAgain) {
    using stalls::Happening;
    using stalls::Restart;
    // zh-Hans has no preview limit, so nothing stops the song at 29 s.
    setLanguage("zh-Hans");
    auto& center = platform::NowPlayingInfoCenter::defaultCenter();
    // Streams stay silent unless the test reports for them, so a stall can be made to order.
    streams->setFollowsCommands(false);
    streams->setDuration(100);
    for (Restart restart : {Restart::SaysNothing, Restart::BuffersThenSaysNothing, Restart::PlaysWithoutMoving}) {
        std::vector<Happening> order{Happening::End, Happening::Next, Happening::Seek, Happening::Tick};
        // Sorting first lets next_permutation visit all 24 orders of the four happenings.
        std::sort(order.begin(), order.end());
        do {
            std::string what = std::string(nameOf(restart)) + ";";
            for (auto h : order) what += std::string(" ") + nameOf(h);
            SCOPED_TRACE(what);
            // Each ordering starts from a stopped player and RepeatAll with a one-song list.
            player->stop();
            player->setRepeatMode(VelmoPlayer::RepeatAll);
            const size_t before = streams->streams().size();
            // The address is given and the song has fid f1, so play makes the stream at once with
            // no fetch.
            player->setPlaylist({song("loop", "http://127.0.0.1:9/loop.mp3", "f1")}, 0);
            player->play();
            ASSERT_EQ(streams->streams().size(), before + 1);
            auto first = streams->last();
            // The first stream plays for two seconds before the happenings.
            first->report(StreamStatus::Playing);
            loop().runOnce();
            advance(2);
            ASSERT_TRUE(player->isPlaying());

            // Each happening is followed by runOnce so queued reports are handled in this order.
            for (auto h : order) {
                switch (h) {
                    case Happening::End: first->finish(); break;
                    case Happening::Tick: advance(1); break;
                    case Happening::Next: player->next(); break;
                    case Happening::Seek: player->seekTo(1); break;
                }
                loop().runOnce();
            }
            // The stream started after the end is the one that stalls; every later one plays.
            auto streamsNow = streams->streams();
            ASSERT_GT(streamsNow.size(), before + 1);
            // The stream made right after the first one is the stalled one, whichever happening
            // made it.
            auto stalled = streamsNow[before + 1];
            if (restart == Restart::BuffersThenSaysNothing) stalled->report(StreamStatus::Buffering);
            if (restart == Restart::PlaysWithoutMoving) {
                stalled->report(StreamStatus::Playing);
                stalled->freeze();
            }
            loop().runOnce();
            // Every stream after the stalled one is answered with Playing as soon as it appears.
            size_t answered = before + 2;
            double stillFor = 0, longestStill = 0, lastElapsed = -1;
            // Over 40 seconds this counts the longest run of seconds in which the info center
            // claims Playing at an unchanged elapsed time.
            for (int second = 0; second < 40; ++second) {
                advance(1);
                for (auto all = streams->streams(); answered < all.size(); ++answered) {
                    all[answered]->report(StreamStatus::Playing);
                    loop().runOnce();
                }
                bool claimsPlaying = center.playbackState() == platform::PlaybackState::Playing;
                stillFor = claimsPlaying && center.elapsedSeconds() == lastElapsed ? stillFor + 1 : 0;
                longestStill = std::max(longestStill, stillFor);
                lastElapsed = center.elapsedSeconds();
            }
            // The silence watch must restart within kSilentStreamSeconds, plus one second of slack
            // for tick alignment.
            EXPECT_LE(longestStill, VelmoPlayer::kSilentStreamSeconds + 1)
                << "the desktop heard \"Playing\" at one position this long";
            EXPECT_TRUE(player->isPlaying());
            const double elapsed = center.elapsedSeconds();
            // The position must still advance after the 40 seconds.
            advance(2);
            EXPECT_GT(center.elapsedSeconds(), elapsed) << "the song plays on";
            EXPECT_EQ(center.playbackState(), platform::PlaybackState::Playing);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// A stream that never speaks again after a few fresh starts has failed: the
// player says so, shows nothing playing, and a later play starts the song
// anew instead of waiting on the dead stream.
TEST_F(VelmoPlayerTest, AStreamThatStaysSilentAfterFreshStartsFailsAndPlayStartsItAnew) {
    // The song has an address, so no fetch happens and each stream is made at once.
    player->setPlaylist({song("mute", "http://127.0.0.1:9/mute.mp3")}, 0);
    streams->setFollowsCommands(false);
    player->play();
    ASSERT_EQ(streams->streams().size(), 1u);
    streams->last()->report(StreamStatus::Buffering);
    loop().runOnce();
    // Five silence periods give the watch room for all of its restarts.
    for (int i = 0; i < 5 * VelmoPlayer::kSilentStreamSeconds; ++i) advance(1);
    // The first stream plus kMaxStallRestarts fresh starts, after which the player gives up.
    EXPECT_EQ(streams->streams().size(), size_t(1 + VelmoPlayer::kMaxStallRestarts));
    // Giving up is reported once as error-998, not once per restart.
    EXPECT_EQ(delegate->count("error-998"), 1u);
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_EQ(player->stream(), nullptr);
    EXPECT_FALSE(player->watchesForSilence());
    EXPECT_EQ(platform::NowPlayingInfoCenter::defaultCenter().playbackState(), platform::PlaybackState::Stopped);

    // With streams now following commands, play makes a new stream instead of waiting on the dead
    // one.
    streams->setFollowsCommands(true);
    player->play();
    loop().runOnce();
    EXPECT_EQ(streams->streams().size(), size_t(2 + VelmoPlayer::kMaxStallRestarts));
    EXPECT_TRUE(player->isPlaying());
}

// A stream that ended or failed plays nothing more: play (the desktop's Play
// too) starts the song anew. A paused stream that is asked nothing owes no
// report, so a pause is never undone by the watch.
TEST_F(VelmoPlayerTest, PlayAfterAFailedStreamStartsAnewAndAPauseIsKept) {
    player->setPlaylist({song("one", "http://127.0.0.1:9/one.mp3")}, 0);
    streams->setFollowsCommands(false);
    player->play();
    ASSERT_EQ(streams->streams().size(), 1u);
    // The stream fails at once, leaving the player Idle.
    streams->last()->reportError({"test", 1, "broken"});
    loop().runOnce();
    ASSERT_EQ(player->playState(), VelmoPlayer::Idle);
    // Play after the failure makes a new stream rather than asking the failed one again.
    player->play();
    EXPECT_EQ(streams->streams().size(), 2u) << "the failed stream was asked again";

    streams->last()->report(StreamStatus::Buffering);
    loop().runOnce();
    // The pause comes while the new stream is still buffering.
    player->pause();
    // Three silence periods pass, yet the paused song is not started again.
    for (int i = 0; i < 3 * VelmoPlayer::kSilentStreamSeconds; ++i) advance(1);
    EXPECT_EQ(streams->streams().size(), 2u) << "a paused song was started again";
    EXPECT_FALSE(player->isOnItsWayToPlay());
}

namespace {

// A stream that stalls in the middle of the song, as a held network or a
// held output does: the song starts afresh where it stood, not at 0:00.
TEST_F(VelmoPlayerTest, ASongStartedAfreshAfterAStallContinuesWhereItStood) {
    // Two ways a stream can stall mid-song: still position while claiming to play, or buffering
    // and then falling silent.
    struct Case {
        const char* what;
        std::function<void(platform::FakeStreamingPlayer&)> stall;
    };
    const Case cases[] = {
        {"plays without its position moving", [](platform::FakeStreamingPlayer& s) { s.freeze(); }},
        {"buffers and says nothing more",
         [](platform::FakeStreamingPlayer& s) {
             s.freeze();
             s.report(StreamStatus::Buffering);
         }},
    };
    // zh-Hans avoids the 29 s limit so the song can reach 42 s.
    setLanguage("zh-Hans");
    streams->setDuration(200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player->stop();
        player->setPlaylist({song("long", "http://127.0.0.1:9/long.mp3", "f1")}, 0);
        const size_t before = streams->streams().size();
        player->play();
        ASSERT_EQ(streams->streams().size(), before + 1);
        auto first = streams->last();
        loop().runOnce();
        // The fake stream's position follows the manual clock, so after 42 ticks it stands at 42
        // s.
        advance(42);
        ASSERT_NEAR(first->currentTime(), 42, 1e-6);
        c.stall(*first);
        loop().runOnce();
        // Advances a second at a time until a second stream appears, at most kSilentStreamSeconds
        // + 1 seconds.
        for (int i = 0; i < VelmoPlayer::kSilentStreamSeconds + 1 && streams->streams().size() == before + 1; ++i)
            advance(1);
        ASSERT_EQ(streams->streams().size(), before + 2) << "the stall was not noticed";
        auto fresh = streams->last();
        loop().runOnce();  // the fresh stream's playing report
        // The fresh stream is sent to 42 s, where the old one stood, with one seek.
        EXPECT_EQ(fresh->seeks(), std::vector<double>{42});
        advance(2);
        EXPECT_TRUE(player->isPlaying());
        // Two seconds later both the info center and the delegate's elapsed field show 44 s.
        EXPECT_NEAR(platform::NowPlayingInfoCenter::defaultCenter().elapsedSeconds(), 44, 1e-6);
        EXPECT_NEAR(delegate->percents.back()[1], 44, 1e-6);
    }
}

// A fresh start that stalls before it plays (a network still held) keeps
// the place the listener was at: the next fresh start goes there too, not
// to 0:00 where the unplayed stream stood.
TEST_F(VelmoPlayerTest, ASecondStallBeforeTheFreshStartPlayedKeepsThePlace) {
    setLanguage("zh-Hans");
    streams->setDuration(200);
    player->setPlaylist({song("long", "http://127.0.0.1:9/long.mp3", "f1")}, 0);
    player->play();
    ASSERT_EQ(streams->streams().size(), 1u);
    loop().runOnce();
    advance(42);
    streams->last()->freeze();
    // The fresh stream never reports, so it also stalls before it has played.
    streams->setFollowsCommands(false);  // the fresh stream says nothing
    // Advances until count streams exist, within two silence periods, and says whether exactly
    // that many do.
    auto stallUntil = [&](size_t count) {
        for (int i = 0; i < 2 * (VelmoPlayer::kSilentStreamSeconds + 1) && streams->streams().size() < count; ++i)
            advance(1);
        return streams->streams().size() == count;
    };
    ASSERT_TRUE(stallUntil(2)) << "the first stall was not noticed";
    ASSERT_TRUE(stallUntil(3)) << "the silent fresh start was not noticed";
    streams->last()->report(StreamStatus::Playing);
    loop().runOnce();
    // The third stream still seeks to 42 s, not to the 0 s where the unplayed second stream stood.
    EXPECT_EQ(streams->last()->seeks(), std::vector<double>{42});
}

// A fresh start on its way to the listener's place belongs to that song
// only: stop, next or a new list start their song at its beginning.
TEST_F(VelmoPlayerTest, WhatEndsAStalledSongDropsItsPlace) {
    struct Case {
        const char* what;
        std::function<void()> move;
    };
    // Each move is made while the fresh start is still waiting to reach 42 s.
    const Case cases[] = {
        {"stop, then play", [&] { player->stop(); player->play(); }},
        {"next", [&] { player->next(); }},
        {"a new list", [&] {
             player->setPlaylist({song("other", "http://127.0.0.1:9/other.mp3", "f3")}, 0);
             player->play();
         }},
    };
    setLanguage("zh-Hans");
    streams->setDuration(200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player->stop();
        // Following is turned back on per case because the previous case turned it off.
        streams->setFollowsCommands(true);
        player->setPlaylist({song("long", "http://127.0.0.1:9/long.mp3", "f1"),
                             song("next", "http://127.0.0.1:9/next.mp3", "f2")}, 0);
        const size_t before = streams->streams().size();
        player->play();
        ASSERT_EQ(streams->streams().size(), before + 1);
        loop().runOnce();
        advance(42);
        streams->last()->freeze();
        // The fresh start stays silent, so it has not yet been sent to 42 s.
        streams->setFollowsCommands(false);  // the fresh start has not played yet
        for (int i = 0; i < VelmoPlayer::kSilentStreamSeconds + 1 && streams->streams().size() == before + 1; ++i)
            advance(1);
        ASSERT_EQ(streams->streams().size(), before + 2) << "the stall was not noticed";
        c.move();
        // Each move makes exactly one more stream.
        ASSERT_EQ(streams->streams().size(), before + 3);
        streams->last()->report(StreamStatus::Playing);
        loop().runOnce();
        // The new stream starts at the beginning, with no seek to the stalled song's place.
        EXPECT_TRUE(streams->last()->seeks().empty()) << "started at " << streams->last()->seeks().front();
    }
}

// A playing stream whose position stands still: the fifth still tick is
// the stall, the fourth is not (counted on the manual clock).
TEST_F(VelmoPlayerTest, FiveStillTicksAreAStallAndFourAreNot) {
    setLanguage("zh-Hans");
    streams->setDuration(200);
    player->setPlaylist({song("still", "http://127.0.0.1:9/still.mp3", "f1")}, 0);
    player->play();
    ASSERT_EQ(streams->streams().size(), 1u);
    loop().runOnce();
    // Three ticks bring the position to 3 s.
    advance(3);
    streams->last()->freeze();  // right at the third tick
    // Ticks four to seven find the position still at 3 s, four still ticks in a row, and no
    // restart.
    advance(4);
    EXPECT_EQ(streams->streams().size(), 1u) << "four still ticks were taken for a stall";
    EXPECT_TRUE(player->isPlaying());
    // The fifth still tick makes the player start a fresh stream.
    advance(1);
    EXPECT_EQ(streams->streams().size(), 2u) << "five still ticks were not taken for a stall";
}

// The end report of a stream is on its way to the main thread when play
// comes: a stream at its end plays nothing more, so play starts the song
// anew at once, and the late report of the old stream changes nothing.
TEST_F(VelmoPlayerTest, PlayOnAStreamThatHasEndedStartsTheSongAnewBeforeTheEndIsHandled) {
    setLanguage("zh-Hans");
    // A 3 s duration keeps the song short.
    streams->setDuration(3);
    player->setRepeatMode(VelmoPlayer::RepeatRandom);  // an end that is handled stops playback
    player->setPlaylist({song("end", "http://127.0.0.1:9/end.mp3", "f1")}, 0);
    player->play();
    ASSERT_EQ(streams->streams().size(), 1u);
    loop().runOnce();
    auto first = streams->last();
    first->finish();  // reported; the report waits on the main queue
    // The stream's status is Finished at once, while its report still waits on the main queue.
    ASSERT_EQ(first->status(), StreamStatus::Finished);
    player->play();
    // Play sees the finished stream and starts a new one immediately, before the end report is
    // handled.
    ASSERT_EQ(streams->streams().size(), 2u) << "play on an ended stream did nothing";
    loop().runOnce();
    // The old stream's end report arrives after the new stream replaced it and is ignored: no
    // finish event and no stop.
    EXPECT_EQ(delegate->count("finish"), 0u);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->stream(), streams->last());
}

}  // namespace
