#include <gtest/gtest.h>

#include "ResultScreenTestSupport.h"
#include <functional>

#include "common/NotKeptAlert.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/TransportErrors.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/NavigationController.h"
#include "screens/home/TextSearchCell.h"
#include "screens/home/TextSearchViewController.h"
#include "kit/BaseNavigationViewController.h"
#include "standin/SongScreenService.h"

namespace {

using resultscreentest::ResultScreenTest;

class TextSearchScreenTest : public ResultScreenTest {
protected:
    void SetUp() override {
        ResultScreenTest::SetUp();
        // The posted object is cast to TrackList; an object of any other type is recorded as null,
        // which the pick test rules out with ASSERT_TRUE.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            TextSearchViewController::kShowMusicPlayerNotification,
            [this](const platform::Notification& n) { posted.push_back(std::dynamic_pointer_cast<TrackList>(n.object)); });
    }
    void TearDown() override {
        token.reset();
        screen.reset();
        nav.reset();
        ResultScreenTest::TearDown();
    }
    void openScreen() {
        screen = std::make_shared<TextSearchViewController>();
        // The search screen is pushed over a plain root controller, so popping it, as later tests
        // do, leaves that root in the window.
        nav = platform::construct<BaseNavigationViewController>(std::make_shared<platform::ViewController>());
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        nav->pushViewController(screen, false);
        settle();
    }
    void search(const std::string& word) {
        screen->textField()->setText(word);
        // Setting the text directly skips shouldChangeCharacters, so the length limit does not
        // apply here.
        screen->startSearch();
    }
    std::vector<std::string> history() const {
        auto stored = platform::UserDefaults::standard().objectForKey(TextSearchViewController::kHistoryKey);
        // A missing key reads as an empty history.
        return stored ? stored->get<std::vector<std::string>>() : std::vector<std::string>{};
    }

    // The text of the one-second message showing over the screen, or "".
    std::string toastText() const {
        // Held in a std::function so the lambda can call itself. It searches depth first, and the
        // first showing Text-mode overlay with a non-empty detail label wins; an empty label lets
        // the search go on to later subviews.
        std::function<std::string(const std::shared_ptr<platform::View>&)> find = [&](const auto& v) -> std::string {
            if (auto o = std::dynamic_pointer_cast<platform::Overlay>(v);
                o && o->isShowing() && o->mode() == platform::Overlay::Mode::Text)
                return o->detailLabel().text();
            for (const auto& child : v->subviews())
                if (auto found = find(child); !found.empty()) return found;
            return "";
        };
        return find(screen->view());
    }

    std::shared_ptr<TextSearchViewController> screen;
    std::shared_ptr<BaseNavigationViewController> nav;
    std::shared_ptr<platform::ObserverToken> token;
    std::vector<std::shared_ptr<TrackList>> posted;
};

TEST_F(TextSearchScreenTest, HistoryKeepsSixDistinctKeywordsNewestLast) {
    openScreen();
    for (const char* word : {"a", "b", "c", "d", "e", "f"}) screen->addToHistory(word);
    // With six already kept, adding "g" pushes out the oldest, "a".
    screen->addToHistory("g");
    EXPECT_EQ(screen->historyArr(), (std::vector<std::string>{"b", "c", "d", "e", "f", "g"}));
    // Re-adding "c" moves it to the end instead of keeping a duplicate, so the list stays at six.
    screen->addToHistory("c");
    EXPECT_EQ(screen->historyArr(), (std::vector<std::string>{"b", "d", "e", "f", "g", "c"}));
    // Shown newest first.
    auto cell = std::dynamic_pointer_cast<TextSearchCell>(screen->cellForRow(*screen->textTbv(), {0, 0}));
    ASSERT_TRUE(cell);
    // Row 0 shows the last element of historyArr.
    EXPECT_EQ(cell->title()->text(), "c");
}

TEST_F(TextSearchScreenTest, TheHistoryIsSavedOnLeavingAndClearedAtOnce) {
    // Written before the screen opens, so the screen loads it on opening.
    platform::UserDefaults::standard().setObject(TextSearchViewController::kHistoryKey, {"old"});
    openScreen();
    EXPECT_EQ(screen->contentFlag(), TextSearchViewController::kHistory);
    EXPECT_EQ(screen->historyArr(), std::vector<std::string>{"old"});
    screen->addToHistory("new");
    nav->popViewController(false);
    settle();
    // Checked only after the pop, which is when the saved list is expected to hold the new
    // keyword.
    EXPECT_EQ(history(), (std::vector<std::string>{"old", "new"}));
    openScreen();
    screen->clearHistory();
    // clearHistory removes the stored key at once, without leaving the screen.
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(TextSearchViewController::kHistoryKey));
    EXPECT_TRUE(screen->historyArr().empty());
}

// The preferences cannot be written (here their folder is a file): clearing
// the history is said not to have been kept.
TEST_F(TextSearchScreenTest, AClearingThePreferencesRefuseIsSaid) {
    platform::UserDefaults::standard().setObject(TextSearchViewController::kHistoryKey, {"old"});
    openScreen();
    // Replacing the preferences folder with a plain file makes the next write fail; the file is
    // removed at the end.
    const auto folder = platform::UserDefaults::standard().filePath().parent_path();
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
    screen->clearHistory();
    EXPECT_EQ(toastText(), platform::Localization::shared().string(NotKeptAlert::kChangeKey));
    std::filesystem::remove(folder);
}

TEST_F(TextSearchScreenTest, KeywordsStopAtFortyNineCharacters) {
    openScreen();
    auto field = screen->textField();
    struct Case {
        std::size_t current;
        platform::TextRange range;
        std::string replacement;
        bool allowed;
    };
    // Traced against the 49-character limit: 48 + 1 is allowed, 49 + 1 and 45 + 10 are refused, an
    // empty replacement at 0 is allowed, a range starting at 50 in a 10-character text is refused,
    // and one multi-byte character after 40 is allowed.
    for (const auto& c : {Case{48, {48, 0}, "x", true}, Case{49, {49, 0}, "x", false},
                          Case{45, {45, 0}, "0123456789", false}, Case{45, {0, 0}, "", true},
                          Case{10, {50, 0}, "x", false}, Case{40, {0, 0}, "好", true}}) {
        SCOPED_TRACE(c.current);
        field->setText(std::string(c.current, 'a'));
        EXPECT_EQ(screen->shouldChangeCharacters(*field, c.range, c.replacement), c.allowed);
    }
}

TEST_F(TextSearchScreenTest, AnEmptyFieldSendsNothing) {
    openScreen();
    screen->startSearch();
    settle();
    EXPECT_TRUE(screen->historyArr().empty());
    // An empty field neither adds to the history nor sends a request.
    EXPECT_TRUE(server->requestsTo(standin::SongScreenService::kQueryPath).empty());
}

TEST_F(TextSearchScreenTest, PickingTheThirdResultOpensItWithAllResultsAsThePlayList) {
    openScreen();
    search("Hot & Band");  // no result: the word travels percent-encoded
    ASSERT_TRUE(pumpUntil([&] { return !screen->isSearching(); }));
    auto sent = server->requestsTo(standin::SongScreenService::kQueryPath);
    ASSERT_EQ(sent.size(), 1u);
    // queryValue decodes the parameter, so an exact match shows the ampersand did not split it.
    EXPECT_EQ(sent[0].queryValue("word"), "Hot & Band");
    EXPECT_EQ(screen->contentFlag(), TextSearchViewController::kHistory);  // nothing found keeps the mode

    search("Hot");
    ASSERT_TRUE(pumpUntil([&] { return screen->contentFlag() == TextSearchViewController::kResults; }));
    ASSERT_EQ(screen->resultArr().size(), 7u);
    // Picking row 2 must post all seven results with trackIndex 2, each track marked with kSource,
    // and record one statistics entry for the picked song.
    screen->didSelectRow(*screen->textTbv(), {0, 2});
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(posted[0]);
    EXPECT_EQ(posted[0]->trackIndex(), 2);
    EXPECT_EQ(posted[0]->tracks().size(), 7u);
    EXPECT_EQ(posted[0]->tracks()[2]->md5sum(), "md5h2");
    for (const auto& track : posted[0]->tracks()) EXPECT_EQ(track->source(), TextSearchViewController::kSource);
    EXPECT_EQ(statistics, std::vector<std::string>{"1:md5h2"});
}

// Results that name no song (damaged answers) never become rows: every row
// shows a song and opens it, with the songs alone as the play list.
TEST_F(TextSearchScreenTest, OnlyResultsThatNameASongBecomeRows) {
    // Damaged elements: non-objects, and objects whose md5sum is missing, null, empty, an object,
    // a boolean, or 65 characters long.
    const nlohmann::json damaged[] = {
        "junk", 7, nullptr, nlohmann::json::array(), nlohmann::json::object(),
        {{"name", "No key"}, {"artist_name", "Band"}},
        {{"name", "Null key"}, {"md5sum", nullptr}},
        {{"name", "Empty key"}, {"md5sum", ""}},
        {{"name", "Object key"}, {"md5sum", {{"v", 1}}}},
        {{"name", "Flag key"}, {"md5sum", true}},
        {{"name", "Huge key"}, {"md5sum", std::string(65, 'a')}},
    };
    openScreen();
    for (const auto& element : damaged) {
        SCOPED_TRACE(element.dump());
        // Each damaged element sits before, between and after two good songs, so exactly two rows
        // must remain, with "B" at row 1.
        server->setJsonAnswer(standin::SongScreenService::kQueryPath,
                              nlohmann::json::array({element, {{"name", "A"}, {"md5sum", "a"}}, element,
                                                     {{"name", "B"}, {"md5sum", "b"}}, element}));
        posted.clear();
        search("x");
        ASSERT_TRUE(pumpUntil([&] { return !screen->isSearching(); }));
        settle(0.2);
        ASSERT_EQ(screen->contentFlag(), TextSearchViewController::kResults);
        ASSERT_EQ(screen->textTbv()->numberOfRows(0), 2);
        EXPECT_EQ(screen->resultArr().size(), 2u);
        auto row = std::dynamic_pointer_cast<TextSearchCell>(screen->textTbv()->cellForRow({0, 1}));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title()->text(), "B");
        screen->didSelectRow(*screen->textTbv(), {0, 1});
        ASSERT_EQ(posted.size(), 1u);
        ASSERT_EQ(posted[0]->tracks().size(), 2u);
        // trackIndex points at "b" within the two-song list, so the index counts only the kept
        // songs.
        EXPECT_EQ(posted[0]->tracks()[std::size_t(posted[0]->trackIndex())]->md5sum(), "b");
    }
    // An answer of nothing but damage finds nothing.
    server->setJsonAnswer(standin::SongScreenService::kQueryPath, nlohmann::json::array({1, "x", nullptr}));
    search("y");
    ASSERT_TRUE(pumpUntil([&] { return !screen->isSearching(); }));
    settle(0.2);
    EXPECT_TRUE(screen->resultArr().empty());
    // A wholly damaged answer is reported the same way as an answer that finds nothing.
    EXPECT_EQ(toastText(), platform::Localization::shared().string("label_no_result"));
}

TEST_F(TextSearchScreenTest, ACancelledSearchsFailureReachesNeitherTheNewerSearchNorAClosedScreen) {
    openScreen();
    // hold keeps the request at the server and waitUntilHeld confirms it arrived. The release
    // comes before the second search, so the first request may fail by cancellation while the
    // second is running.
    server->hold(standin::SongScreenService::kQueryPath);
    search("Hot");
    ASSERT_TRUE(server->waitUntilHeld(standin::SongScreenService::kQueryPath));
    server->release(standin::SongScreenService::kQueryPath);
    search("Xylophone");  // cancels the first
    ASSERT_TRUE(pumpUntil([&] { return !screen->isSearching(); }));
    settle();
    ASSERT_EQ(screen->resultArr().size(), 1u);
    EXPECT_EQ(screen->resultArr()[0]["md5sum"], "md5x");
    // The cancelled request's failure must not appear anywhere on screen.
    EXPECT_FALSE(driver->findContainingText("cancel"));

    // Leaving the screen cancels its search quietly.
    server->hold(standin::SongScreenService::kQueryPath);
    search("Hot");
    ASSERT_TRUE(server->waitUntilHeld(standin::SongScreenService::kQueryPath));
    // The weak pointer checks that popping and dropping the test's own reference frees the screen
    // even while its request is held. The release and pump that follow let the answer arrive with
    // no screen left.
    std::weak_ptr<TextSearchViewController> weak = screen;
    nav->popViewController(false);
    screen.reset();
    settle();
    EXPECT_TRUE(weak.expired());
    server->release(standin::SongScreenService::kQueryPath);
    pumpUntil([] { return false; }, 0.3);
}

TEST_F(TextSearchScreenTest, AFailedSearchShowsTheTransportErrorAndKeepsTheKeyword) {
    openScreen();
    // The connection is dropped once, so the search fails at transport level.
    server->fail(standin::SongScreenService::kQueryPath, standin::Failure::Drop, 1);
    search("Hot");
    ASSERT_TRUE(pumpUntil([&] { return !screen->isSearching(); }));
    settle(0.2);
    // The keyword stays in the history even though the search failed.
    EXPECT_EQ(screen->historyArr(), std::vector<std::string>{"Hot"});
    EXPECT_TRUE(screen->resultArr().empty());
    EXPECT_EQ(toastText(), platform::localizedTransportDescription(platform::kURLErrorNetworkConnectionLost))
        << "the transport's own words, in the interface's language";
}

TEST_F(TextSearchScreenTest, ASearchWithNoMatchSaysNothingWasFoundAndKeepsTheHistoryShown) {
    openScreen();
    search("no such song anywhere");
    ASSERT_TRUE(pumpUntil([&] { return !screen->isSearching(); }));
    settle(0.2);
    EXPECT_TRUE(screen->resultArr().empty());
    EXPECT_EQ(toastText(), platform::Localization::shared().string("label_no_result"));
    EXPECT_EQ(screen->contentFlag(), 1) << "a search that finds nothing keeps the history in view";
}

}  // namespace
