// The whole road of one recognition, as the program runs it: the real start-up
// and listening home tab, the platform's file capture looping a short sound,
// the player on scripted streams, and a stand-in that answers
// every recognition with one song of its catalogue. Then the road of a text
// search to the same song screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "screens/home/AppRoadTestSupport.h"
#include "support/RealTimeBound.h"

namespace {

using approad::kHeard;
using SteadyTime = std::chrono::steady_clock::time_point;

double msBetween(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class RoadEndToEndTest : public approad::AppRoadTest {};

TEST_F(RoadEndToEndTest, ListeningFindsTheSongAndItsScreenPlaysItWithTheLyric) {
    ASSERT_TRUE(waitUntilReadyToListen());

    // The listen button rather than the home tab: a touch on the shown home
    // tab starts the run and then selects the tab again, and the screen's
    // disappearing on the way cancels that run whenever the start is quicker.
    const SteadyTime tapped = std::chrono::steady_clock::now();
    auto tap = driver->tapTag(VLMainViewController::kListenButtonTag);
    ASSERT_TRUE(tap.ok) << tap.error;
    SteadyTime firstRequest{}, answered{}, delivered{};
    auto resultDelivered = [] {
        for (const auto& report : platform::AnalyticsService::shared().reports())
            if (report.kind == "event" && report.name == "single_result") return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil([&] {
        if (firstRequest == SteadyTime{} && server.recognition().arrivals("start") > 0)
            firstRequest = std::chrono::steady_clock::now();
        if (answered == SteadyTime{} && server.recognition().arrivals("resume") > 0)
            answered = std::chrono::steady_clock::now();
        if (delivered == SteadyTime{} && resultDelivered()) delivered = std::chrono::steady_clock::now();
        return songScreen() != nullptr;
    }, testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds))) << "no song screen; home state " << home->recordState() << ", recognition starts "
            << server.recognition().arrivals("start") << ", resumes " << server.recognition().arrivals("resume");
    auto screen = songScreen();
    platform::ViewRenderer renderer(delegate->window()->frame().size);
    renderer.render(*delegate->window());
    const SteadyTime drawn = std::chrono::steady_clock::now();
    std::printf("[ road ] listen tap -> first recognition request: %.1f ms\n", msBetween(tapped, firstRequest));
    std::printf("[ road ] stand-in answer seen -> song screen drawn: %.1f ms (home screen has the answer: %.1f ms)\n",
                msBetween(answered, drawn), msBetween(answered, delivered));
    RecordProperty("tap_to_first_request_ms", std::to_string(msBetween(tapped, firstRequest)));
    RecordProperty("answer_to_song_screen_ms", std::to_string(msBetween(answered, drawn)));

    settle(0.5);  // the presentation
    EXPECT_TRUE(screen->fromRecorder());
    EXPECT_TRUE(screen->isChineseLayout());
    // The lyric lies over the cover and follows the live position (9 s in)
    // until the music starts.
    ASSERT_TRUE(pumpUntil([&] { return screen->lyricFollowing(); }, testsupport::realTimeBound(testsupport::kWaitSeconds)))
        << "the lyric never arrived";
    settle(1);
    ASSERT_TRUE(screen->lrcView());
    EXPECT_FALSE(screen->lrcView()->isHidden());
    // The last tick showed the second before the latest half-second step;
    // the lines start at 00:02 and come every 4 s.
    const long shown = long(std::floor((screen->playOffset() - 500) / 1000));
    EXPECT_GE(shown, 9);
    EXPECT_LT(shown, 14);
    EXPECT_EQ(screen->lrcView()->highlightedRow(), (shown - 2) / 4) << shown << " s in";

    // A live result waits for the listener to start the music, its length
    // already known from the answer.
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(screen->totalTimeLabel()->text(), "00:40");
    EXPECT_TRUE(driver->findByText("00:40")) << "the song's length, on the screen";
    auto play = driver->tapTag(SingleResultViewController::kPlayTag);
    ASSERT_TRUE(play.ok) << play.error;
    expectSongScreenPlaying(screen);
}

TEST_F(RoadEndToEndTest, TextSearchFindsTheSongAndOpensItsScreen) {
    auto tap = driver->tapTag(VLMainViewController::kSearchButtonTag);
    ASSERT_TRUE(tap.ok) << tap.error;
    settle(0.5);  // the push
    auto search = driver->findByClass<platform::TextField>();
    ASSERT_TRUE(search) << "no text search field";
    ASSERT_TRUE(driver->typeText(search, "lantern").ok);
    ASSERT_TRUE(driver->tapTag(TextSearchViewController::kSearchButtonTag).ok);
    ASSERT_TRUE(pumpUntil([&] { return driver->findByText(kHeard.name) != nullptr; }, testsupport::realTimeBound(testsupport::kWaitSeconds)))
        << "the found song is not listed";
    // The title label leaves touches to its row.
    auto title = driver->findByText(kHeard.name);
    auto bounds = title->bounds();
    auto pick = driver->tapAt(title->convertPointTo(
        platform::Point(bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2), nullptr));
    ASSERT_TRUE(pick.ok) << pick.error;
    ASSERT_TRUE(pumpUntil([&] { return songScreen() != nullptr; }, testsupport::realTimeBound(testsupport::kWaitSeconds)));
    settle(0.5);
    auto screen = songScreen();
    EXPECT_FALSE(screen->fromRecorder());
    expectSongScreenPlaying(screen);  // a pick from a list plays at once on Wi-Fi
}

}  // namespace
