// The song screen's times, slider and the lyric over the cover, as the user
// meets them: the length a recognition answer said before the song plays, a
// drag of the slider that moves the time and the lyric at once, and the
// cover's two buttons that stay live while the lyric lies over the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ResultScreenTestSupport.h"
#include "account/LoginViewController.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/NowPlayingInfoCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "screens/home/SingleFeedView.h"
#include "screens/home/SingleResultViewController.h"
#include "standin/MusicService.h"
#include "support/AwaitStream.h"

namespace {

using resultscreentest::ResultScreenTest;

// Eight timed lines, one every four seconds from 00:02.
std::string eightLines() {
    std::string lrc = "[ti:Xylophone Song]\n";
    for (int i = 0; i < 8; ++i) {
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "[00:%02d.00]", 2 + 4 * i);
        lrc += std::string(stamp) + "line " + std::to_string(i + 1) + "\n";
    }
    return lrc;
}

class SongScreenTimesTest : public ResultScreenTest {
protected:
    std::shared_ptr<SingleResultViewController> open(const std::shared_ptr<Track>& track, bool fromRecorder) {
        setLanguage("zh-Hans");
        SingleResultViewController::presentSingleWithTrack(root, track, fromRecorder);
        settle();
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
        if (!nav) return nullptr;
        return std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front());
    }
    // Where a view's point lies in the window.
    platform::Point inWindow(const platform::View& view, platform::Point local) const {
        return view.convertPointTo(local, window.get());
    }
};

// A fresh result the answer gave a length to reads it before it plays; the
// stream's reports of no length yet keep it, the stream's own length wins.
TEST_F(SongScreenTimesTest, TheLengthTheAnswerSaidShowsBeforeTheSongPlays) {
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    auto found = song("md5x");
    found->setLength(200.5);
    auto screen = open(found, true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle) << "a live result waits for the play button";
    EXPECT_TRUE(driver->findByText("03:20")) << "the length, on the screen";
    EXPECT_EQ(screen->totalTimeLabel()->text(), "03:20");
    EXPECT_EQ(screen->currentTimeLabel()->text(), "00:00");

    ASSERT_TRUE(driver->tap(screen->playButton()).ok);
    auto stream = testsupport::awaitStream(*streams);
    stream->report(platform::StreamStatus::Playing);
    settle(2);  // progress reports of a stream that has no length yet
    EXPECT_EQ(screen->totalTimeLabel()->text(), "03:20");
    stream->reportDuration(185);
    settle(1);
    EXPECT_EQ(screen->totalTimeLabel()->text(), "03:05") << "the stream's own length";
}

TEST_F(SongScreenTimesTest, ASongWhoseLengthNobodySaidReadsNoLength) {
    auto screen = open(song("md5x"), true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->totalTimeLabel()->text(), "00:00");
    EXPECT_EQ(screen->currentTimeLabel()->text(), "00:00");
}

// Let go of the knob: the time and the lit lyric line are where it was let
// go at once, not a progress report later.
TEST_F(SongScreenTimesTest, ADragOfTheSliderMovesTheTimeAndTheLyricAtOnce) {
    server->music().setLyrics("md5x", eightLines());
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    auto screen = open(song("md5x"), false);  // a list song on Wi-Fi plays at once
    ASSERT_TRUE(screen);
    auto stream = testsupport::awaitStream(*streams);
    stream->reportDuration(40);
    stream->report(platform::StreamStatus::Playing);
    ASSERT_TRUE(pumpUntil([&] { return screen->lrcView() != nullptr; })) << "the lyric never arrived";
    settle(4);
    ASSERT_TRUE(player->isPlaying());
    ASSERT_LT(player->position(), 10);
    const long litBefore = screen->lrcView()->highlightedRow();

    auto slider = screen->playSlider();
    const auto knob = slider->thumbRect();
    const platform::Point from = inWindow(*slider, {knob.midX(), knob.midY()});
    // Three quarters along the slider's track: 30 s of the 40.
    double x = knob.midX();
    while (x < slider->bounds().width() && slider->valueAt(x) < 0.75) x += 0.25;
    ASSERT_TRUE(driver->drag(from, inWindow(*slider, {x, knob.midY()}), 0.2, 8).ok);
    const double target = std::min(slider->value() * 40, 38.0);
    ASSERT_NEAR(target, 30, 0.5);
    ASSERT_EQ(stream->seeks().size(), 1u);
    EXPECT_NEAR(stream->seeks()[0], target, 0.01);
    EXPECT_EQ(screen->currentTimeLabel()->text(), SingleResultViewController::timeText(target));
    EXPECT_TRUE(driver->findByText(SingleResultViewController::timeText(target))) << "on the screen";
    // Lines at 2, 6, ... 30 s: the lit line is the one that started last.
    EXPECT_EQ(screen->lrcView()->highlightedRow(), (long(target) - 2) / 4);
    EXPECT_NE(screen->lrcView()->highlightedRow(), litBefore);
}

// A finger that slides off the thin slider on its way still seeks where the
// knob was let go, and the song's progress shows again afterwards.
TEST_F(SongScreenTimesTest, ADragLetGoBesideTheSliderStillSeeksAndProgressShowsAgain) {
    server->music().setLyrics("md5x", eightLines());
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    auto screen = open(song("md5x"), false);
    ASSERT_TRUE(screen);
    auto stream = testsupport::awaitStream(*streams);
    stream->reportDuration(40);
    stream->report(platform::StreamStatus::Playing);
    ASSERT_TRUE(pumpUntil([&] { return screen->lrcView() != nullptr; })) << "the lyric never arrived";
    settle(4);
    ASSERT_TRUE(player->isPlaying());

    auto slider = screen->playSlider();
    const auto knob = slider->thumbRect();
    double x = knob.midX();
    while (x < slider->bounds().width() && slider->valueAt(x) < 0.75) x += 0.25;
    // Let go a finger's width below the slider's track.
    const platform::Point below{x, slider->bounds().height() + 30};
    ASSERT_FALSE(slider->bounds().contains(below));
    ASSERT_TRUE(driver->drag(inWindow(*slider, {knob.midX(), knob.midY()}), inWindow(*slider, below), 0.2, 8).ok);
    const double target = std::min(slider->value() * 40, 38.0);
    ASSERT_NEAR(target, 30, 0.5);
    ASSERT_EQ(stream->seeks().size(), 1u) << "the seek was lost";
    EXPECT_NEAR(stream->seeks()[0], target, 0.01);
    EXPECT_EQ(screen->currentTimeLabel()->text(), SingleResultViewController::timeText(target));
    EXPECT_EQ(screen->lrcView()->highlightedRow(), (long(target) - 2) / 4);

    // The song goes on; the time follows it, not frozen by the drag.
    settle(3);
    ASSERT_GT(player->position(), target + 2);
    auto shownSeconds = [&] {
        const std::string shown = screen->currentTimeLabel()->text();
        return std::stoi(shown.substr(0, 2)) * 60 + std::stoi(shown.substr(3, 2));
    };
    EXPECT_GE(shownSeconds(), int(target) + 1) << "the time stopped at the seek; the song is at " << player->position();

    // A drag taken away before it is let go seeks nowhere; the time goes on.
    const double before = player->position();
    const auto now = slider->thumbRect();
    window->touchDown(inWindow(*slider, {now.midX(), now.midY()}));
    window->touchMove(inWindow(*slider, {4, now.midY()}));
    window->touchCancel();
    settle(2);
    EXPECT_EQ(stream->seeks().size(), 1u) << "a cancelled drag sought";
    ASSERT_GT(player->position(), before + 1);
    EXPECT_GE(shownSeconds(), int(before) + 1) << "the time stopped after a cancelled drag";
}

// The next song opens slowly (its file or its server is slow): until it
// plays, the screen and the desktop's media controls show that song's own
// start and length, waiting, not the previous song's place, its length of
// nothing, or a playing song's pause button; once it plays, they follow it.
TEST_F(SongScreenTimesTest, ASongStillOpeningShowsItsOwnStartAndLengthAndNothingPlaying) {
    setLanguage("zh-Hans");
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    server->music().setStreamAddress("md5h1", server->url("audio/md5h1.mp3"));
    auto second = song("md5h1", "Hot 1");
    second->setLength(185);
    auto list = std::make_shared<TrackList>();
    list->setTracks({song("md5x"), second});
    list->setTrackIndex(0);
    SingleResultViewController::presentSingleWithTrackList(root, list, false);  // a list song on Wi-Fi plays at once
    settle();
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(nav);
    auto screen = std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front());
    ASSERT_TRUE(screen);
    auto& center = platform::NowPlayingInfoCenter::defaultCenter();
    auto playing = testsupport::awaitStream(*streams);
    playing->reportDuration(40);
    playing->report(platform::StreamStatus::Playing);
    settle(19);
    ASSERT_TRUE(player->isPlaying());
    ASSERT_EQ(screen->currentTimeLabel()->text(), "00:19");
    const auto pauseIcon = screen->playButton()->currentImage()->name();

    ASSERT_TRUE(driver->tap(screen->nextButton()).ok);
    auto opening = testsupport::awaitStream(*streams, 2);
    opening->report(platform::StreamStatus::Buffering);  // as a real stream says while it opens
    settle(5);
    ASSERT_EQ(screen->curTrack()->md5sum(), "md5h1");
    EXPECT_EQ(screen->currentTimeLabel()->text(), "00:00") << "the previous song's place";
    EXPECT_EQ(screen->totalTimeLabel()->text(), "03:05") << "the opening song's length, as its answer said";
    EXPECT_EQ(screen->playSlider()->value(), 0) << "the knob stays where the previous song was";
    EXPECT_NE(screen->playButton()->currentImage()->name(), pauseIcon) << "a playing song's pause button";
    EXPECT_FALSE(screen->loadingImageView()->isHidden()) << "the screen shows no wait";
    {
        // The ring is seen only over the button it surrounds.
        const auto& siblings = screen->playButton()->superview()->subviews();
        const auto at = [&](const std::shared_ptr<platform::View>& view) {
            return std::find(siblings.begin(), siblings.end(), view) - siblings.begin();
        };
        EXPECT_EQ(screen->loadingImageView()->superview(), screen->playButton()->superview());
        EXPECT_GT(at(screen->loadingImageView()), at(screen->playButton())) << "the play button hides the spinner";
        const auto frame = screen->playButton()->frame();
        const platform::Point middle{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        EXPECT_EQ(screen->playButton()->superview()->hitTest(middle), screen->playButton())
            << "the spinner takes the button's taps";
    }
    EXPECT_NE(center.playbackState(), platform::PlaybackState::Playing) << "the desktop hears a song play";
    EXPECT_EQ(center.elapsedSeconds(), 0);
    EXPECT_EQ(center.durationSeconds(), 185);

    opening->reportDuration(190);
    opening->report(platform::StreamStatus::Playing);
    settle(3);
    EXPECT_EQ(screen->playButton()->currentImage()->name(), pauseIcon);
    EXPECT_TRUE(screen->loadingImageView()->isHidden());
    EXPECT_EQ(screen->totalTimeLabel()->text(), "03:10");
    EXPECT_NE(screen->currentTimeLabel()->text(), "00:00") << "the time follows the song once it plays";
    EXPECT_GT(screen->playSlider()->value(), 0);
    EXPECT_EQ(center.playbackState(), platform::PlaybackState::Playing);
    EXPECT_GT(center.elapsedSeconds(), 0);
}

// The lyric of a live result lies over the cover; the report and collect
// buttons stay undimmed in front of it and do what they do.
TEST_F(SongScreenTimesTest, TheCoversButtonsActWhileTheLyricLiesOverThePicture) {
    server->music().setLyrics("md5x", eightLines());
    auto screen = open(song("md5x"), true);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->lrcView() && !screen->lrcView()->isHidden(); }))
        << "the lyric shows over the cover";
    settle();
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());

    // Each button is a see-through dark badge round a white mark: drawn in
    // front of the lyric, its mark is as white as ever; under it, dimmed.
    auto whitestMark = [&](const platform::View& button) {
        platform::ViewRenderer renderer(window->frame().size);
        renderer.render(*window);
        const auto frame = button.convertRectTo(button.bounds(), window.get());
        double whitest = 0;
        for (int y = int(frame.minY() * renderer.scale()); y < int(frame.maxY() * renderer.scale()); ++y)
            for (int x = int(frame.minX() * renderer.scale()); x < int(frame.maxX() * renderer.scale()); ++x) {
                const auto c = renderer.pixel(x, y);
                whitest = std::max(whitest, std::min({c.red, c.green, c.blue}));
            }
        return whitest;
    };
    EXPECT_GT(whitestMark(*screen->reportButton()), 0.95) << "the report button's mark is dimmed";
    EXPECT_GT(whitestMark(*screen->collectButton()), 0.95) << "the heart is dimmed";

    // The report button opens its panel; the lyric stays.
    auto tap = driver->tap(screen->reportButton());
    ASSERT_TRUE(tap.ok) << tap.error;
    settle();
    EXPECT_TRUE(screen->feedView()) << "the report panel opened";
    EXPECT_FALSE(screen->lrcView()->isHidden()) << "the lyric stays over the cover";
    screen->onReportMaskButtonClicked();
    settle();

    // The heart asks a signed-out user to sign in; the lyric stays.
    tap = driver->tap(screen->collectButton());
    ASSERT_TRUE(tap.ok) << tap.error;
    settle();
    auto login = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(login) << "the login screen opened";
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(login->topViewController()));
    EXPECT_FALSE(screen->lrcView()->isHidden());
    nav->dismissViewController(false);
    settle();

    // A tap on the lyric away from the buttons still shows the picture.
    ASSERT_TRUE(driver->tapAt(inWindow(*screen->lrcView(), {100, 160})).ok);
    settle();
    EXPECT_TRUE(screen->lrcView()->isHidden());
}

}  // namespace
