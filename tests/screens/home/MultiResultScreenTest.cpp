/*
 * Tests the screen that lists several candidate songs from one answer: badge texts from ratings,
 * the pager and its badge strip, picking a candidate to open the song screen, elements that are
 * not songs, an unreadable answer, and a snapshot. The fixture puts a navigation stack on the
 * window and gives it to VLController's shared instance, through which the screen is pushed;
 * TearDown takes it back. Answers are built with candidate() and handed to the screen as JSON
 * text.
 */
#include <gtest/gtest.h>

#include "ResultScreenTestSupport.h"
#include "support/snapshot/SnapshotMatcher.h"

namespace {
// Snapshots are kept in a folder beside this source file, found from __FILE__.
const std::filesystem::path kSnapshotDir = std::filesystem::path(__FILE__).parent_path() / "snapshots";
}
#include "platform/ui/NavigationController.h"
#include "screens/home/MultiResultCell.h"
#include "screens/home/MultiResultViewController.h"
#include "tasks/VLTaskEditViewController.h"
#include "screens/home/SingleResultViewController.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/VLController.h"

namespace {

using resultscreentest::ResultScreenTest;

// Candidate i has md5 "md5c" followed by i and a play offset of 1000 * i; the rating is left out
// when not given, so the missing case can be tested.
nlohmann::json candidate(int i, std::optional<double> rating = std::nullopt) {
    nlohmann::json c = {{"name", "Song " + std::to_string(i)},
                        {"artist_name", "Artist " + std::to_string(i)},
                        {"md5sum", "md5c" + std::to_string(i)},
                        {"play_offset", 1000 * i}};
    if (rating) c["rating"] = *rating;
    return c;
}

class MultiResultScreenTest : public ResultScreenTest {
protected:
    // The shared controller needs its root navigation set before it can push the screen.
    std::shared_ptr<MultiResultViewController> open(const nlohmann::json& answer) {
        nav = platform::construct<BaseNavigationViewController>(std::make_shared<platform::ViewController>());
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        VLController::sharedInstance().setRootNavigationController(nav);
        auto screen = std::make_shared<MultiResultViewController>();
        screen->setResultStr(answer.dump());
        VLController::sharedInstance().pushViewController(screen);
        settle();
        return screen;
    }
    // Clears the shared instance's navigation first, so it no longer points at this test's stack
    // once the fixture is gone.
    void TearDown() override {
        VLController::sharedInstance().setRootNavigationController(nullptr);
        nav.reset();
        ResultScreenTest::TearDown();
    }
    std::shared_ptr<BaseNavigationViewController> nav;
};

// The rating becomes a whole percentage cut toward zero: 0.857 gives 85, not 86. A missing, null
// or "nan" rating gives 0, text such as "0.5" is read as a number, and values past the int range
// stop at its limits.
TEST(MultiResultRates, BadgeTextsAreWholePercentagesCutTowardZero) {
    struct Case {
        nlohmann::json candidate;
        const char* text;
    };
    for (const auto& c : {Case{candidate(0, 0.857), "85%"}, Case{candidate(0), "0%"}, Case{candidate(0, 1.0), "100%"},
                          Case{{{"rating", "0.5"}}, "50%"}, Case{{{"rating", nullptr}}, "0%"},
                          Case{{{"rating", "1e30"}}, "2147483647%"}, Case{{{"rating", -1e30}}, "-2147483648%"},
                          Case{{{"rating", "1e99"}}, "2147483647%"}, Case{{{"rating", "nan"}}, "0%"}}) {
        SCOPED_TRACE(c.candidate.dump());
        EXPECT_EQ(MultiResultViewController::rateText(c.candidate), c.text);
    }
}

TEST_F(MultiResultScreenTest, TwoCandidatesGiveTwoPagesWithTheFirstBadgeSelected) {
    auto screen = open(nlohmann::json::array({candidate(0, 0.75), candidate(1, 0.4)}));
    EXPECT_EQ(screen->pager()->pages().size(), 2u);
    ASSERT_EQ(screen->badges().size(), 2u);
    EXPECT_TRUE(screen->badges()[0]->isSelected());
    EXPECT_FALSE(screen->badges()[1]->isSelected());
    EXPECT_EQ(screen->badges()[0]->rateLb()->text(), "75%");
    EXPECT_EQ(screen->helpLabel()->text(), MultiResultViewController::kHelpText);
    EXPECT_TRUE(screen->helpLabel()->isAnimating());
}

TEST_F(MultiResultScreenTest, SevenCandidatesGiveFivePagesAndScrollingSelectsTheBadge) {
    nlohmann::json answer = nlohmann::json::array();
    for (int i = 0; i < 7; ++i) answer.push_back(candidate(i, 0.1 * i));
    auto screen = open(answer);
    EXPECT_EQ(screen->pager()->pages().size(), 5u);
    EXPECT_EQ(screen->badges().size(), 7u);
    // The strip is 320 wide, so the sixth badge begins past its right edge.
    EXPECT_GT(screen->badges()[5]->frame().minX(), 320);  // beyond the strip's right edge
    screen->pager()->scrollToPage(2, false);
    settle();
    // Only the badge of the page scrolled to is selected.
    for (std::size_t i = 0; i < screen->badges().size(); ++i) EXPECT_EQ(screen->badges()[i]->isSelected(), i == 2) << i;
}

// The song screen opened from a pick carries this screen's source, the candidate's play offset
// (1000 for candidate 1) and its length, 200500 ms shown as 03:20.
TEST_F(MultiResultScreenTest, APickOpensTheSongScreenAsAListSong) {
    setLanguage("zh-Hans");
    auto picked = candidate(1, 0.4);
    picked["duration"] = 200500;  // milliseconds
    auto screen = open(nlohmann::json::array({candidate(0, 0.9), picked}));
    screen->pager()->scrollToPage(1, false);
    settle();
    auto tapped = driver->tap(screen->pager()->pages()[1]);
    ASSERT_TRUE(tapped.ok) << tapped.error;
    settle();
    // The song screen may be presented from this screen or from its navigation controller; either
    // is accepted.
    auto presenter = screen->presentedViewController() ? screen->presentedViewController() : nav->presentedViewController();
    auto presented = std::dynamic_pointer_cast<platform::NavigationController>(presenter);
    ASSERT_TRUE(presented);
    auto single = std::dynamic_pointer_cast<SingleResultViewController>(presented->topViewController());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->curTrack()->md5sum(), "md5c1");
    EXPECT_EQ(single->curTrack()->source(), MultiResultViewController::kSource);
    EXPECT_FLOAT_EQ(single->curTrack()->offset(), 1000);
    EXPECT_EQ(single->totalTimeLabel()->text(), "03:20") << "the length the answer said";
    EXPECT_FALSE(single->fromRecorder());
    EXPECT_EQ(single->trackList()->tracks().size(), 1u);
    EXPECT_EQ(statistics, std::vector<std::string>{"5:md5c1"});
}

// A string where a candidate belongs gets an empty badge, and picking it presents nothing and
// records no statistic.
TEST_F(MultiResultScreenTest, ElementsThatAreNoSongsOpenAndRecordNothing) {
    auto screen = open(nlohmann::json::array({"oops", candidate(1, 0.4)}));
    EXPECT_EQ(screen->badges()[0]->rateLb()->text(), "");
    screen->pick(0);
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(statistics.empty());
}

// The stack is built by hand because open() takes JSON and this answer is not JSON.
TEST_F(MultiResultScreenTest, AnUnreadableAnswerGivesNoCardsButTheHelpButtonWorks) {
    nav = platform::construct<BaseNavigationViewController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(nav);
    VLController::sharedInstance().setRootNavigationController(nav);
    auto screen = std::make_shared<MultiResultViewController>();
    screen->setResultStr("{not json");
    VLController::sharedInstance().pushViewController(screen);
    settle();
    EXPECT_TRUE(screen->pager()->pages().empty());
    EXPECT_TRUE(screen->badges().empty());
    ASSERT_TRUE(driver->tap(screen->helpButton()).ok);
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLTaskEditViewController>(nav->topViewController()));
}

// Three candidates are drawn and compared with the stored picture once every cover has loaded.
TEST_F(MultiResultScreenTest, Snapshot) {
    auto screen = open(nlohmann::json::array({candidate(0, 0.857), candidate(1, 0.42), candidate(2, 0.1)}));
    // The covers come from the stand-in; a loaded machine can take longer than
    // one settle, so wait for each card to leave its placeholder.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& page : screen->pager()->pages()) {
            auto card = std::dynamic_pointer_cast<MultiResultCell>(page);
            // A cover whose image still has a name is taken as the placeholder; the wait also
            // needs at least one page.
            if (!card || !card->cover()->image() || !card->cover()->image()->name().empty()) return false;
        }
        return !screen->pager()->pages().empty();
    }));
    settle();
    EXPECT_TRUE(testsupport::matchesSnapshot(*screen->view(), kSnapshotDir, "candidates_screen", 1));
}

}  // namespace
