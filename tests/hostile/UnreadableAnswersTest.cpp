// Every screen that loads a list or a record from the service, each shown
// once with what the service holds and then sent an answer it cannot read:
// cut 100 bytes short, a lone surrogate escape in its first text, 1e400 in
// place of its first count. The screen says so in the user's language, over
// itself, where it can be seen, and keeps what it showed. Screens that load
// only once they open are sent the unreadable answer first and must say so
// all the same.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "account/AddUserMsgViewController.h"
#include "account/FansListViewController.h"
#include "account/FocusViewController.h"
#include "account/VLMsgCenterViewController.h"
#include "account/VLPersonalViewController.h"
#include "account/VLUserZoneViewController.h"
#include "common/UnreadableAnswer.h"
#include "discovery/RankViewController.h"
#include "discovery/SimilarSongViewController.h"
#include "discovery/VLRank.h"
#include "discovery/VLRankTag.h"
#include "discovery/VLRanking2ViewController.h"
#include "discovery/VLRankingViewController.h"
#include "hall/CommentViewController.h"
#include "hall/FeedCommentViewController.h"
#include "hall/VLHallViewController.h"
#include "hall/VLMyShareViewController.h"
#include "kit/VLController.h"
#include "library/FavoriteViewController.h"
#include "library/MVListViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TestDriver.h"
#include "records/CommentItem.h"
#include "records/DBFeedItem.h"
#include "records/DBNoticeItem.h"
#include "records/DBTaskCommentItem.h"
#include "records/DBTaskItem.h"
#include "records/DBTaskSampleItem.h"
#include "records/JsonUtils.h"
#include "player/Track.h"
#include "records/YoutubeItem.h"
#include "screens/home/SingleResultViewController.h"
#include "screens/home/TextSearchViewController.h"
#include "services/UserManager.h"
#include "settings/MoreSectionViewController.h"
#include "shell/WexTabBarController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/AccountService.h"
#include "standin/DiscoveryService.h"
#include "standin/HallService.h"
#include "standin/LibraryService.h"
#include "standin/SocialGraphService.h"
#include "standin/SongCatalogue.h"
#include "standin/SongScreenService.h"
#include "standin/StandinServer.h"
#include "standin/TaskService.h"
#include "support/AppTest.h"
#include "support/EmailSignIn.h"
#include "support/RealTimeBound.h"
#include "support/SeenOnScreen.h"
#include "support/app/ProgramHost.h"
#include "tasks/VLMyTaskViewController.h"
#include "tasks/VLTaskDetailViewController.h"
#include "tasks/VLTaskEditTextViewController.h"

namespace {

using standin::Failure;
using Screen = std::shared_ptr<platform::ViewController>;

// Declared ahead of ScreenCase so that its open callback can take the fixture by reference before
// the fixture class is defined.
class UnreadableAnswersTest;

// One screen: the path its list or record comes from, how it is opened, what
// it shows (empty while it shows nothing of the service's), and how it asks
// again (nullptr: it asks only once, when it opens).
struct ScreenCase {
    // Printed by PrintTo, prefixed to every SCOPED_TRACE, and, reduced to letters and digits, used
    // as the suffix of the instantiated test's name.
    const char* name;
    // The path is both made to fail and counted, so a round can prove the screen asked. Several
    // cases share a path: the comment list, the display info, the banner path and the task get
    // path.
    std::string path;
    // Takes the fixture so it can push onto the shared navigation stack or reach the server. It
    // returns the screen whose view must hold the message.
    std::function<Screen(UnreadableAnswersTest&)> open;
    // A text snapshot compared before and after the unreadable answer. For a screen with a reload,
    // an empty string means it shows nothing yet, and the test waits until it is not empty.
    std::function<std::string(const Screen&)> shown;
    // When set, the screen is opened once and this is called in each round. When null, the screen
    // is opened anew in each round while every answer fails, and it is closed afterwards.
    std::function<void(const Screen&)> reload;
    // How a screen that asks once is closed between rounds (nullptr: popped).
    std::function<void(const Screen&)> close = nullptr;
};

// gtest calls PrintTo for parameters in its messages, so a failing case shows its name rather than
// a byte dump of a struct full of std::function members.
void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

template <typename T>
std::shared_ptr<T> as(const Screen& screen) {
    // dynamic_pointer_cast yields an empty pointer when the screen is not a T, so each shown or
    // reload lambda depends on open returning the screen type it names.
    return std::dynamic_pointer_cast<T>(screen);
}

template <typename List, typename Id>
std::string joined(const List& list, Id id) {
    // Each id is followed by "|", so ids "101" and "102" give "101|102|". An empty list gives "",
    // which the reload cases read as nothing shown yet.
    std::string text;
    for (const auto& item : list) text += id(item) + "|";
    return text;
}

// Every case runs one round for each of these three answers, in this order, against the same
// screen or against a freshly opened one.
const Failure kUnreadable[] = {Failure::CutShort, Failure::LoneSurrogate, Failure::NumberPastDouble};

// Used only for the trace text. Any value other than the first two prints "1e400", which among
// kUnreadable's three values is NumberPastDouble.
const char* failureName(Failure failure) {
    switch (failure) {
        case Failure::CutShort: return "cut short";
        case Failure::LoneSurrogate: return "lone surrogate";
        default: return "1e400";
    }
}

// Each parameterised instance gets its own server, seeded data, signed-in user and launched
// delegate from SetUp. ProgramHost supplies what SetUp and TearDown use to point the program at
// the server and to close it.
class UnreadableAnswersTest : public testsupport::AppTest,
                              public ::testing::WithParamInterface<ScreenCase>,
                              protected testsupport::ProgramHost {
public:
    // Pushes onto the single shared VLController's stack, so the pushed screen becomes
    // topViewController. The same pointer is returned so that open lambdas can end with it.
    Screen push(Screen screen) {
        VLController::sharedInstance().pushViewController(screen);
        return screen;
    }
    // The screen a static "go to" operation pushed.
    Screen top() const { return VLController::sharedInstance().rootNavigationController()->topViewController(); }
    // The message centre, asked to open a notice's task (type 2) or feed (1).
    Screen openNotice(std::int32_t type, const std::string& dataID) {
        // The centre is pushed first, and it is what gets returned, so the message must appear
        // inside the centre's own view rather than over whatever the notice opens.
        auto centre = std::make_shared<VLMsgCenterViewController>();
        push(centre);
        DBNoticeItem notice;
        notice.noticeType = type;
        notice.dataID1 = dataID;
        // "200" is the seeded user who answered the task and owns feed "101", the data IDs the
        // noticed-task and noticed-feed cases pass.
        notice.userID = "200";
        centre->openNotice(notice);
        return centre;
    }
    // The song screen, presented over the window's root.
    Screen presentSong() {
        auto root = delegate->window()->rootViewController();
        // "s1" is one of the catalogue songs seeded in seed(), so the song screen's own lookups
        // find a record.
        auto track = Track::create("Song", "Band", "s1", std::nullopt, std::nullopt, 0, "src_test", std::nullopt, true);
        SingleResultViewController::presentSingleWithTrack(root, track, false);
        // The caller gets the presented screen, and the song cases close it through its
        // presentingViewController.
        return root->presentedViewController();
    }

    std::shared_ptr<DBTaskItem> task() {
        // The parser works on arrays, so the server's single task record for aid is wrapped in a
        // one-element array. When parsing yields nothing the result is null, and the task answers
        // screen is given null.
        auto tasks = JsonUtils::parseTaskArrayFromArray(nlohmann::json::array({server.tasks().task(aid)}));
        return tasks.empty() ? nullptr : tasks.front();
    }

    // Members are destroyed in reverse order of declaration, so placing hall before server means
    // the server is destroyed first.
    std::shared_ptr<standin::HallService> hall;  // outlives the server it answers through
    standin::StandinServer server;
    // The id returned for the first seeded task, the one carrying two answers. Both task() and the
    // noticed-task case depend on it.
    std::string aid;

protected:
    void SetUp() override {
        AppTest::SetUp();
        // A fatal assertion here ends SetUp, and gtest then skips the test body, so no round runs
        // against a program that is not pointed at this server.
        ASSERT_TRUE(testsupport::pointProgramAt(server, dataRoot));
        // Services are reset after the program is pointed at the server, so the services built
        // later reach this test's server and not one from an earlier instance.
        testsupport::resetProgramServices();
        UserManager::closeForRelaunch();
        // The language is set both in the defaults and in Localization before launch. The test
        // body then requires UnreadableAnswer::text() to differ from its key, which needs a
        // translation.
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"zh-Hans"}));
        platform::Localization::shared().setLanguage("zh-Hans");
        // Seeding before the delegate launches means the first loads of every screen already find
        // data.
        seed();
        signIn();
        startPlayer();
        delegate = std::make_unique<ZorvekAppDelegate>(programServices());
        delegate->didFinishLaunchingWithOptions();
        // The driver searches the delegate's window, so it can only be built after the launch has
        // created that window.
        driver = std::make_unique<platform::TestDriver>(delegate->window());
        // Lets the requests made at launch answer before a case opens its screen.
        settle(2);
    }

    void TearDown() override {
        closeProgram();
        UserManager::closeForRelaunch();
        AppTest::TearDown();
    }

    // What the service holds for every screen of the table.
    void seed() {
        using standin::HallService;
        hall = std::make_shared<HallService>(server);
        // Category 3 under "zh" is the one the three feeds below are filed in, with ids "101",
        // "102" and "103", all by user 200.
        hall->setCategories("zh", {{3, "Pop"}});
        for (int i = 1; i <= 3; ++i)
            hall->addFeed(3, HallService::makeFeed("10" + std::to_string(i), "200", "Pop " + std::to_string(i)));
        // Comments c1 and c2 are filed on object "f1" for both types. That matches herFeed's
        // feedID and the song comments page's objId, so both comment screens show two ids.
        for (const char* type : {"feed", "song"})
            for (const char* cid : {"c1", "c2"})
                hall->addComment(type, "f1", {{"cid", cid}, {"uid", "200"}, {"obj_id", "f1"}, {"score", 1},
                                              {"time", 1700000000}, {"contents", std::string("comment ") + cid},
                                              {"user", {{"icon_url", ""}, {"private_info", {{"nickname", "Her"}}}}}});

        // The same two people are both the followers and the following of 200. The profile's
        // counts are what the user page and the personal page show.
        const auto people = nlohmann::json::array({standin::SocialGraphService::item("201", "Ann", 3),
                                                   standin::SocialGraphService::item("202", "Bob", 2)});
        server.social().setFollowers("200", people);
        server.social().setFollowing("200", people);
        server.account().setProfile("200", {{"nickname", "Her"}, {"following_cnt", 4}, {"followed_by_cnt", 9},
                                            {"feed", 3}, {"ask", 1}, {"idesc", "hello"}});

        // Three entries, m1 to m3, fill both charts 7 and 8. Chart 7 is the one chart7() and the
        // first chart screen point at, and the similar songs are filed under "m1".
        nlohmann::json entries = nlohmann::json::array();
        for (int i = 1; i <= 3; ++i)
            entries.push_back({{"md5", "m" + std::to_string(i)}, {"title", "Song " + std::to_string(i)},
                               {"artist", "Band"}, {"tendency", 0}});
        server.discovery().addChart({7, "Chart", "Long description", "Sub", 1, "", entries});
        server.discovery().addChart({8, "Other", "", "", 1, "", entries});
        nlohmann::json similar = nlohmann::json::array();
        for (int i = 0; i < 3; ++i)
            similar.push_back({{"name", "S" + std::to_string(i)}, {"artist_name", "Band"}, {"image", "md" + std::to_string(i)}});
        server.discovery().setSimilar("m1", similar);

        // Songs s1 and s2. s1 is the id used by presentSong and by herFeed's musicID.
        for (const char* md5sum : {"s1", "s2"}) server.catalogue().add({md5sum, "Song", "Band", "Album", 2, 3, 4, 0});

        for (const auto& [uid, name] : {std::pair{"100", "Walker"}, std::pair{"200", "Her"}})
            server.tasks().addUser({uid, "", name, ""});
        // Two tasks by user 100, the signed-in user, so the own-tasks list has entries. Only the
        // first, kept in aid, gets the two answers.
        aid = server.tasks().addTask("100", 1, "which song goes la la la");
        server.tasks().addTask("100", 1, "and this one");
        server.tasks().addAnswer(aid, "200", "song A");
        server.tasks().addAnswer(aid, "200", "song B");
        // One sample, "e1", which is the id the task examples screen is expected to list.
        server.tasks().setSamples(nlohmann::json::array(
            {{{"id", "e1"}, {"content", "PGI+ZXhhbXBsZTwvYj4="}, {"time", "1700000000"}}}));
    }

    void signIn() {
        // Account 100 is the task owner and the objUserID of the own-tasks case, so the signed-in
        // user is the one whose tasks that screen lists.
        server.account().addUser("walker@example.com", "secret1", "100", "tok-walk",
                                 {{"nickname", "Walker"}, {"sex", 1}, {"followed_by_cnt", 5}, {"following_cnt", 6}});
        ASSERT_TRUE(testsupport::signInWithEmail("walker@example.com", "secret1", [this](const std::function<bool()>& pred) { return pumpUntil(pred); }));
    }

    void settle(double seconds = 1) {
        // Four equal steps. For example, settle(2) lays out, moves the clock 0.5 s and pumps 0.03
        // s, four times. The predicate is never true, so each pump runs its full time.
        for (int i = 0; i < 4; ++i) {
            delegate->window()->layoutIfNeeded();
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.03);
        }
    }

    // Answers come in real time; the clock moves on in small steps, so a
    // message (one second on the clock) is still up when it is looked for.
    bool waitFor(const std::function<bool()>& pred) {
        // The deadline is measured in real time, not on the advanced clock, because answers arrive
        // in real time.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(testsupport::realTimeBound(testsupport::kWaitSeconds));
        for (int step = 0; !pred(); ++step) {
            // At the deadline the result is one last check of the predicate, so a condition that
            // became true during the final pump still counts.
            if (std::chrono::steady_clock::now() > until) return pred();
            delegate->window()->layoutIfNeeded();
            // Fifty steps of 0.01 s move the clock by 0.5 s at most. After that only real time
            // passes, so a message that appears late is not timed out by the clock while the loop
            // waits.
            if (step < 50) advance(0.01);  // at most half the message's second
            pumpUntil(pred, 0.03);
        }
        return true;
    }

    // The message over the screen, when one is there and seen.
    std::shared_ptr<platform::Overlay> unreadableMessage() const {
        // A message counts only if its detail label matches the localized text exactly, so other
        // overlays on screen are ignored.
        const std::string text = UnreadableAnswer::text();
        for (const auto& view : driver->findAll([&](const platform::View& v) {
                 auto* overlay = dynamic_cast<const platform::Overlay*>(&v);
                 return overlay && overlay->detailLabel().text() == text;
             }))
            return std::static_pointer_cast<platform::Overlay>(view);
        return nullptr;
    }

};

TEST_P(UnreadableAnswersTest, TheScreenSaysItAndKeepsWhatItShowed) {
    const ScreenCase& c = GetParam();
    // The localized text must exist and must not be the bare key. Otherwise finding the message
    // would not prove that it is in the user's language.
    ASSERT_FALSE(UnreadableAnswer::text().empty());
    ASSERT_NE(UnreadableAnswer::text(), UnreadableAnswer::kTextKey) << "the text is in the user's language";
    Screen opened;  // a screen that asks again is opened once, with the service's list
    if (c.reload) {
        opened = c.open(*this);
        // Any screen with a reload must first show the service's seeded list, so that "kept what
        // it showed" compares against real content.
        ASSERT_TRUE(waitFor([&] { return !c.shown(opened).empty(); })) << "the screen never showed its list";
        // Messages left over from opening would otherwise be found by the first round before the
        // unreadable answer had even been sent.
        settle(2);  // messages of the opening go
    }
    for (Failure failure : kUnreadable) {
        SCOPED_TRACE(std::string(c.name) + ", " + failureName(failure));
        Screen screen;
        std::string before;
        if (c.reload) {
            screen = opened;
            before = c.shown(screen);
            // Only the next answer on the path fails, and the count is read before the reload.
            // Waiting for the count to rise therefore proves the reload itself asked.
            server.fail(c.path, failure, 1);
            const auto asked = server.requestCount(c.path);
            c.reload(screen);
            ASSERT_TRUE(waitFor([&] { return server.requestCount(c.path) > asked; })) << "it did not ask again";
        } else {
            // Every answer while it opens: a screen that asks twice on its
            // way up (the second asking replaces the first) reads none.
            server.fail(c.path, failure);
            const auto asked = server.requestCount(c.path);
            screen = c.open(*this);
            ASSERT_TRUE(waitFor([&] { return server.requestCount(c.path) > asked; })) << "it did not ask";
            // The snapshot is taken only after the request. For screens that ask once, this is
            // what they show while the answer fails.
            before = c.shown(screen);
        }
        ASSERT_TRUE(waitFor([&] { return unreadableMessage() != nullptr; })) << "nothing was said";
        // The failure is cleared once the message is up, so later asking by this screen, and the
        // next case, get readable answers.
        server.clearFailure(c.path);
        auto message = unreadableMessage();
        // Moves the clock past the overlay's appearing animation before its visibility is checked.
        advance(platform::Overlay::kAnimationDuration);
        EXPECT_TRUE(testsupport::seenOnScreen(*delegate->window(), *message)) << "the message is not seen";
        // The message must be inside the screen's own view. An overlay over the window or over
        // another screen fails this check.
        EXPECT_TRUE(message->isDescendantOf(*screen->view())) << "said over another screen";
        EXPECT_EQ(c.shown(screen), before) << "what the screen showed was not kept";
        // The message stays for about a second on the clock. Advancing 2 s lets it go, so the next
        // round cannot find this one.
        settle(2);  // the message goes
        EXPECT_FALSE(unreadableMessage());
        if (!c.reload) {
            // Screens that ask once are closed after each round so the next round opens a fresh
            // one. By default the top screen is popped without animation.
            if (c.close)
                c.close(screen);
            else
                VLController::sharedInstance().rootNavigationController()->popViewController(false);
            settle(1);
        }
    }
}

std::string feedIds(const std::vector<std::shared_ptr<DBFeedItem>>& feeds) {
    // A feed without an id contributes an empty id, still followed by "|".
    return joined(feeds, [](const auto& f) { return f->feedID.value_or(""); });
}

std::shared_ptr<DBFeedItem> herFeed() {
    // Feed "f1" by user 200 with song s1 matches the seeded comments and catalogue, so the feed
    // comments page loads its two comments.
    auto feed = std::make_shared<DBFeedItem>();
    feed->feedID = "f1";
    feed->userID = "200";
    feed->userName = "Her";
    feed->musicID = "s1";
    feed->musicTitle = "Song";
    return feed;
}

std::string commentIds(const std::vector<std::shared_ptr<CommentItem>>& comments) {
    return joined(comments, [](const auto& c) { return c->commentID.value_or(""); });
}

std::string people(const Screen& screen) {
    // The followers and following screens are both read through the FollowListViewController cast,
    // and their items are compared as a JSON dump.
    return as<FollowListViewController>(screen)->items().dump();
}

// The fixture parameter is unused. The url comes from the server's chartUrl(7), so the chart
// screen asks the path kChartPrefix followed by "7".
std::shared_ptr<VLRankTag> chart7(UnreadableAnswersTest&, const std::string& url) {
    auto tag = std::make_shared<VLRankTag>();
    tag->tagID = 7;
    tag->desc1 = "Chart";
    tag->tagType = 1;
    tag->tagUrl = url;
    return tag;
}

// Each entry is a screen case: name, failing path, open, snapshot, reload and, optionally, close.
// Entries with a null reload are opened under failure in each round.
const ScreenCase kScreens[] = {
    {"hall feeds", standin::HallService::kSquarePath,
     [](UnreadableAnswersTest& t) { return t.push(std::make_shared<VLHallViewController>()); },
     [](const Screen& s) { return feedIds(as<VLHallViewController>(s)->shareTableViewDelegate()->feeds()); },
     [](const Screen& s) {
         // A reload goes through loadNewShareData with the screen's share header, the same object
         // the header's refresh would use.
         auto hall = as<VLHallViewController>(s);
         hall->loadNewShareData(*hall->shareHeader());
     }},
    {"hall categories", standin::HallService::kCategoriesPath,
     [](UnreadableAnswersTest& t) { return t.push(std::make_shared<VLHallViewController>()); },
     // The categories kept from the last start stay, and their feeds show.
     [](const Screen& s) { return std::to_string(as<VLHallViewController>(s)->sortTypes().size()); }, nullptr},
    {"hall tasks", standin::TaskService::kGetPath,
     [](UnreadableAnswersTest& t) { return t.push(std::make_shared<VLHallViewController>()); },
     [](const Screen& s) {
         // The hall's task list is snapshotted by task id, with an empty id for a task that has
         // none.
         return joined(as<VLHallViewController>(s)->tasks(), [](const auto& k) { return k->taskID.value_or(""); });
     },
     [](const Screen& s) { as<VLHallViewController>(s)->loadNewTaskData(); }},
    {"one user's feeds", standin::HallService::kSomeoneFeedsPath,
     [](UnreadableAnswersTest& t) { return t.push(VLMyShareViewController::initWithUserID("200", "Her")); },
     [](const Screen& s) { return feedIds(as<VLMyShareViewController>(s)->list()->feeds()); },
     [](const Screen& s) { as<VLMyShareViewController>(s)->header()->beginRefreshing(); }},
    {"feed comments", standin::HallService::kCommentListPath,
     [](UnreadableAnswersTest& t) {
         auto page = std::make_shared<FeedCommentViewController>();
         page->setFeed(herFeed());
         return t.push(page);
     },
     [](const Screen& s) { return commentIds(as<FeedCommentViewController>(s)->commentArr()); },
     [](const Screen& s) { as<FeedCommentViewController>(s)->loadData(); }},
    {"song comments", standin::HallService::kCommentListPath,
     [](UnreadableAnswersTest& t) {
         auto page = std::make_shared<CommentViewController>();
         page->set_objId("f1");
         page->set_type("song");
         return t.push(page);
     },
     [](const Screen& s) { return commentIds(as<CommentViewController>(s)->commentArr()); },
     [](const Screen& s) { as<CommentViewController>(s)->loadData(); }},
    {"followers", standin::SocialGraphService::kFollowersPath,
     [](UnreadableAnswersTest& t) {
         auto list = std::make_shared<FansListViewController>();
         list->setObj_uid("200");
         return t.push(list);
     },
     people, [](const Screen& s) { as<FollowListViewController>(s)->loadData(); }},
    {"following", standin::SocialGraphService::kFollowingPath,
     [](UnreadableAnswersTest& t) {
         auto list = std::make_shared<FocusViewController>();
         list->setObj_uid("200");
         return t.push(list);
     },
     people, [](const Screen& s) { as<FollowListViewController>(s)->loadData(); }},
    {"user page", standin::AccountService::kDisplayInfoPath,
     [](UnreadableAnswersTest& t) {
         VLUserZoneViewController::goToVLUserZoneWithNameIconUrl("Her", "200", std::nullopt);
         return t.top();
     },
     [](const Screen& s) {
         auto page = as<VLUserZoneViewController>(s);
         return page->header()->followerCount()->text() + "|" + page->header()->followingCount()->text();
     },
     [](const Screen& s) { as<VLUserZoneViewController>(s)->loadNumbers(); }},
    {"personal page", standin::AccountService::kDisplayInfoPath,
     [](UnreadableAnswersTest& t) { return t.push(std::make_shared<VLPersonalViewController>()); },
     [](const Screen& s) {
         auto page = as<VLPersonalViewController>(s);
         return page->header()->nickName()->text() + "|" + page->header()->followerCount()->text();
     },
     [](const Screen& s) { as<VLPersonalViewController>(s)->loadUserInfo(); }},
    {"chart list", standin::DiscoveryService::kChartListPath,
     [](UnreadableAnswersTest& t) { return t.push(std::make_shared<VLRankingViewController>()); },
     [](const Screen& s) {
         return joined(as<VLRankingViewController>(s)->rankTags(), [](const auto& k) { return k->desc1.value_or(""); });
     },
     [](const Screen& s) { as<VLRankingViewController>(s)->loadRankData(); }},
    {"chart banners", standin::DiscoveryService::kBannerPath,
     [](UnreadableAnswersTest& t) { return t.push(std::make_shared<VLRankingViewController>()); },
     [](const Screen& s) { return std::to_string(as<VLRankingViewController>(s)->banners().size()); }, nullptr},
    {"one chart", std::string(standin::DiscoveryService::kChartPrefix) + "7",
     [](UnreadableAnswersTest& t) {
         // The screen gets a tag whose url is the server's chart 7 address, which the case's path
         // matches.
         return t.push(VLRanking2ViewController::initWithRankTag(chart7(t, t.server.discovery().chartUrl(7))));
     },
     [](const Screen& s) {
         return joined(as<VLRanking2ViewController>(s)->ranks(), [](const auto& r) { return r->title.value_or(""); });
     },
     [](const Screen& s) { as<VLRanking2ViewController>(s)->loadRankData(); }},
    {"similar songs", standin::DiscoveryService::kSimilarPath,
     [](UnreadableAnswersTest& t) { return t.push(SimilarSongViewController::create("m1")); },
     [](const Screen& s) {
         // An empty song list maps to "" so that the first wait holds until the songs arrive.
         // Otherwise the list is compared as a JSON dump.
         auto songs = as<DiscoverySongListViewController>(s)->songs();
         return songs.empty() ? std::string() : songs.dump();
     },
     [](const Screen& s) { as<SimilarSongViewController>(s)->loadSimilarSongByMd5sum(); }},
    {"music videos", standin::LibraryService::kOwnVideosPath,
     [](UnreadableAnswersTest& t) {
         // goToMVList pushes the screen itself, so top() is what reaches it.
         MVListViewController::goToMVList("Song", "Band");
         return t.top();
     },
     [](const Screen& s) { return std::to_string(as<MVListViewController>(s)->videoArr().size()); }, nullptr},
    {"favourites", standin::LibraryService::kCollectListPath,
     [](UnreadableAnswersTest& t) {
         FavoriteViewController::goToFavorites();
         return t.top();
     },
     [](const Screen& s) { return std::to_string(as<FavoriteViewController>(s)->songs().size()); }, nullptr},
    {"own tasks", standin::TaskService::kGetPath,
     [](UnreadableAnswersTest& t) {
         auto list = std::make_shared<VLMyTaskViewController>();
         // The own-tasks view of user 100, the signed-in user and the owner of both seeded tasks.
         list->setIsMyTask(true);
         list->setObjUserID("100");
         return t.push(list);
     },
     [](const Screen& s) {
         return joined(as<VLMyTaskViewController>(s)->tasks(), [](const auto& k) { return k->taskID.value_or(""); });
     },
     [](const Screen& s) { as<VLMyTaskViewController>(s)->header()->beginRefreshing(); }},
    {"task answers", standin::TaskService::kGetAnswerPath,
     [](UnreadableAnswersTest& t) {
         auto detail = std::make_shared<VLTaskDetailViewController>();
         // task() parses aid's record from the server. The answers are then fetched on the answer
         // path when the screen loads.
         detail->setTask(t.task());
         return t.push(detail);
     },
     [](const Screen& s) {
         return joined(as<VLTaskDetailViewController>(s)->comments(),
                       [](const auto& k) { return k->commentID.value_or(""); });
     },
     [](const Screen& s) { as<VLTaskDetailViewController>(s)->header()->beginRefreshing(); }},
    {"task examples", standin::TaskService::kAskNewsPath,
     [](UnreadableAnswersTest& t) { return t.push(VLTaskEditTextViewController::initWithTaskItem(nullptr)); },
     [](const Screen& s) {
         // Snapshot of the sample ids; "e1" is expected once they have loaded.
         return joined(as<VLTaskEditTextViewController>(s)->samples(),
                       [](const auto& k) { return k->sampleID.value_or(""); });
     },
     [](const Screen& s) { as<VLTaskEditTextViewController>(s)->loadSamples(); }},
    {"text search", standin::SongScreenService::kQueryPath,
     [](UnreadableAnswersTest& t) {
         auto search = std::make_shared<TextSearchViewController>();
         t.push(search);
         // The text is set before startSearch, so the search that opens the case asks the query
         // path with "Song".
         search->textField()->setText("Song");
         search->startSearch();
         // Converts to the base Screen pointer, because the lambda must return one type.
         return Screen(search);
     },
     // A new search shows no results of the last one while it runs.
     [](const Screen& s) { return std::to_string(as<TextSearchViewController>(s)->resultArr().size()); }, nullptr},
    {"song screen counts", standin::SongScreenService::kSongSnsPath,
     [](UnreadableAnswersTest& t) { return t.presentSong(); },
     [](const Screen& s) { return std::to_string(s->view() != nullptr); }, nullptr,
     [](const Screen& s) { s->presentingViewController()->dismissViewController(false); }},
    {"song screen hot songs", standin::SongScreenService::kArtistMusicPath,
     [](UnreadableAnswersTest& t) {
         // The artist's songs are shown to users of other languages.
         platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"en"}));
         // Changing the defaults after SetUp affects only this instance. The next instance's SetUp
         // sets "zh-Hans" again.
         return t.presentSong();
     },
     [](const Screen& s) { return std::to_string(s->view() != nullptr); }, nullptr,
     [](const Screen& s) { s->presentingViewController()->dismissViewController(false); }},
    {"settings banners", standin::DiscoveryService::kBannerPath,
     [](UnreadableAnswersTest& t) {
         // The settings screen is pushed by its static operation and then taken from the top of
         // the stack.
         MoreSectionViewController::goToSettings();
         return t.top();
     },
     [](const Screen&) { return std::string("no banners"); }, nullptr},
    {"style tags", standin::SocialGraphService::kTagListPath,
     [](UnreadableAnswersTest& t) {
         auto editor = std::make_shared<AddUserMsgViewController>();
         t.push(editor);
         // The button's click is what asks for the tag list, so opening this case sends the
         // failing request.
         editor->addCategoryBtnClick();
         return Screen(editor);
     },
     // The styles to pick from open only with a list that was read.
     [](const Screen& s) { return std::string(as<AddUserMsgViewController>(s)->categoryView() ? "panel" : "none"); },
     nullptr},
    {"noticed task", standin::TaskService::kGetOnePath,
     [](UnreadableAnswersTest& t) { return t.openNotice(2, t.aid); },
     [](const Screen& s) { return std::to_string(as<VLMsgCenterViewController>(s)->notifyArr().size()); }, nullptr},
    {"noticed feed", standin::HallService::kOneFeedPath,
     [](UnreadableAnswersTest& t) { return t.openNotice(1, "101"); },
     [](const Screen& s) { return std::to_string(as<VLMsgCenterViewController>(s)->notifyArr().size()); }, nullptr},
    {"first chart screen", std::string("/") + RankViewController::kChartListPath,
     [](UnreadableAnswersTest& t) {
         // The chart list is answered with one chart that points at chart 7's address, so the
         // screen can go on to load a chart.
         t.server.setJsonAnswer(RankViewController::kChartListPath, nlohmann::json::array(
                                    {{{"id", 1}, {"name", "Hot"}, {"url", t.server.discovery().chartUrl(7)}}}));
         // The case's failing path is this screen's chart list path with a leading "/".
         return t.push(std::make_shared<RankViewController>());
     },
     [](const Screen&) { return std::string("no charts"); }, nullptr},
};

INSTANTIATE_TEST_SUITE_P(EveryListScreen, UnreadableAnswersTest, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             // gtest test names may hold only letters, digits and underscores, so
                             // everything else is dropped. For example, "one user's feeds" becomes
                             // "oneusersfeeds".
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

}  // namespace
