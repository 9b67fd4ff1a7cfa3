#include "library/LibraryScreenTest.h"

#include "library/MVCell.h"
#include "library/MVListViewController.h"
#include "platform/foundation/Settings.h"
#include "settings/ActivityViewController.h"

namespace {

using librarytest::LibraryScreenTest;
using standin::LibraryService;

class MVListViewControllerTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        platform::Settings::shared().set("service.video_search", server->url("feeds/api/videos"));
    }
    std::shared_ptr<MVListViewController> open(const std::string& name, const std::string& artist) {
        auto screen = MVListViewController::goToMVList(name, artist);
        advance(1);
        return screen;
    }
};

TEST_F(MVListViewControllerTest, OwnSearchUnderChineseAsksWithTheArtistFirstAndEscapedValues) {
    setLanguage("zh-Hans");
    // The values hold &, =, + and /, so the server reads them back unchanged only if the screen
    // escaped each one in the query.
    server->library().setOwnVideos("A&B=C", "T+1/2", nlohmann::json::array({{{"title", "Live"},
                                                                           {"artist", "A&B=C"},
                                                                           {"cover_src", "http://127.0.0.1:9/x/c.jpg"},
                                                                           {"url", "http://127.0.0.1:9/x/v"}}}));
    auto screen = open("T+1/2", "A&B=C");
    ASSERT_TRUE(pumpUntil([&] { return screen->videoArr().size() == 1; }));
    // at(0) throws if no request reached this path, so a missing request fails the test instead of
    // reading past the list.
    auto sent = server->requestsTo(LibraryService::kOwnVideosPath).at(0);
    EXPECT_EQ(sent.queryValue("artist"), "A&B=C");
    EXPECT_EQ(sent.queryValue("title"), "T+1/2");
    EXPECT_EQ(screen->videoArr()[0]->link, "http://127.0.0.1:9/x/v");
    EXPECT_FALSE(screen->isLoadingWindowShowing());
    auto cell = std::dynamic_pointer_cast<MVCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->name()->text(), "Live");
    EXPECT_TRUE(reported("event", "song_mv"));
    EXPECT_TRUE(reported("beginPage", "mvPage"));
}

TEST_F(MVListViewControllerTest, PublicFeedOtherwiseAsksTitleFirstForResultsElevenToTwenty) {
    setLanguage("en");
    nlohmann::json entries = nlohmann::json::array();
    // Twelve entries are made, while the screen asks for start-index 11 with max-results 10, so
    // only entries 11 and 12 come back: two rows.
    for (int i = 1; i <= 12; ++i)
        entries.push_back(LibraryService::feedEntry("video " + std::to_string(i),
                                                    i == 12 ? "" : "http://127.0.0.1:9/x/t.jpg", "http://127.0.0.1:9/x/" + std::to_string(i)));
    // The site reads the "+" between the two values as a space.
    server->library().setFeedEntries("Water&loo Abba", entries);
    auto screen = open("Water&loo", "Abba");
    ASSERT_TRUE(pumpUntil([&] { return screen->videoArr().size() == 2; }));
    auto sent = server->requestsTo(LibraryService::kVideoFeedPath).at(0);
    EXPECT_EQ(sent.queryValue("vq"), "Water&loo Abba");
    EXPECT_EQ(sent.queryValue("start-index"), "11");
    EXPECT_EQ(sent.queryValue("max-results"), "10");
    EXPECT_EQ(screen->videoArr()[0]->name, "video 11");
    // The second row is entry 12, built with an empty thumbnail URL, and it still appears with no
    // icon.
    EXPECT_FALSE(screen->videoArr()[1]->iconUrl.has_value());  // no thumbnail, still a row
    EXPECT_EQ(screen->titleLabel()->text(), "Youtube");
}

TEST_F(MVListViewControllerTest, NoResultOrAFailureLeavesTheListEmpty) {
    setLanguage("en");
    auto empty = open("Nothing", "Nobody");
    ASSERT_TRUE(pumpUntil([&] { return !empty->isLoadingWindowShowing(); }));
    EXPECT_TRUE(empty->videoArr().empty());
    // From here the feed fails, so the second screen checks the failure path the same way the
    // first checked an empty result.
    server->fail(LibraryService::kVideoFeedPath, standin::Failure::ServerError);
    auto failed = open("Nothing", "Nobody");
    ASSERT_TRUE(pumpUntil([&] { return !failed->isLoadingWindowShowing(); }));
    EXPECT_TRUE(failed->videoArr().empty());
}

TEST_F(MVListViewControllerTest, LeavingCancelsTheRunningRequest) {
    setLanguage("en");
    // The held request stays unanswered until release, so the screen is popped while it is still
    // in flight.
    server->hold(LibraryService::kVideoFeedPath);
    auto screen = open("T", "A");
    ASSERT_TRUE(server->waitUntilHeld(LibraryService::kVideoFeedPath));
    nav->popViewController(false);
    advance(1);
    server->release(LibraryService::kVideoFeedPath);
    // settle() gives a late response time to arrive, so an empty list here shows that the answer
    // was dropped.
    settle();
    EXPECT_TRUE(screen->videoArr().empty());
    EXPECT_TRUE(reported("endPage", "mvPage"));
}

TEST_F(MVListViewControllerTest, ATapOpensTheVideosPage) {
    setLanguage("zh-Hans");
    // This entry has only a title and url, with no artist or cover, and it still yields one row.
    server->library().setOwnVideos("A", "T", nlohmann::json::array({{{"title", "Live"}, {"url", "http://127.0.0.1:9/x/v"}}}));
    auto screen = open("T", "A");
    ASSERT_TRUE(pumpUntil([&] { return screen->videoArr().size() == 1; }));
    ASSERT_TRUE(driver->tap(screen->tableView()->cellForRow({0, 0})).ok);
    advance(1);
    // The tapped row pushed this page on top of the list, and it carries the row's url and title.
    auto page = std::dynamic_pointer_cast<ActivityViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->_url(), "http://127.0.0.1:9/x/v");
    EXPECT_EQ(page->_description(), "Live");
    EXPECT_TRUE(reported("event", "watch_mv"));
}

}  // namespace
