#include <gtest/gtest.h>

#include <cairo.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "AccountScreenTestSupport.h"
#include "account/DBMsgTable.h"
#include "account/DBNoticeTable.h"
#include "account/LetterDetailViewController.h"
#include "account/LoginViewController.h"
#include "account/MessageLetterCell.h"
#include "account/MessageTableViewCell.h"
#include "account/NoticeManager.h"
#include "account/VLMsgCenterViewController.h"
#include "account/VLUserZoneViewController.h"
#include "common/NotKeptAlert.h"
#include "platform/foundation/Device.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Painter.h"
#include "records/DBTaskItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "support/RealTimeBound.h"
#include "support/RefusingStore.h"

namespace {

// Says when a statement that starts with the given text begins on a
// database's connection (SQLite's own trace, on the thread that runs it),
// so a test knows how far a read on another thread has gone.
class StatementWatch {
public:
    StatementWatch(std::shared_ptr<DatabaseQueue> queue, std::string start)
        : queue_(std::move(queue)), state_(std::make_unique<State>()) {
        state_->start = std::move(start);
        queue_->inDatabase([&](SQLite::Database& db) {
            sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_STMT, &StatementWatch::traced, state_.get());
        });
    }
    ~StatementWatch() {
        queue_->inDatabase([](SQLite::Database& db) { sqlite3_trace_v2(db.getHandle(), 0, nullptr, nullptr); });
    }
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

    // Waits off the main loop, whose tasks stay where they are.
    bool waitUntilBegun() const {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(testsupport::realTimeBound(testsupport::kWaitSeconds));
        while (!state_->begun.load()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    struct State {
        std::string start;
        std::atomic<bool> begun{false};
    };
    static int traced(unsigned, void* context, void* statement, void*) {
        auto* state = static_cast<State*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql && std::string_view(sql).starts_with(state->start)) state->begun = true;
        return 0;
    }

    std::shared_ptr<DatabaseQueue> queue_;
    std::unique_ptr<State> state_;
};

constexpr const char* kOneTaskPath = "/apptest/v2.php/sns/ask/get_one_ask";

// Stands in for the tab shell: records each request and ends it at once.
class TabBarRecorder : public MsgCenterViewDelegate {
public:
    void hiddenTabBar(bool hidden, std::function<void()> completion) override {
        calls.push_back(hidden);
        if (completion) completion();
    }
    std::vector<bool> calls;
};

class MsgCenterScreenTest : public accounttest::AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        VLMsgCenterViewController::resetLoginOfferForTesting();
        tabs = std::make_shared<TabBarRecorder>();
        centre = std::make_shared<VLMsgCenterViewController>();
        centre->setDelegate(std::weak_ptr<MsgCenterViewDelegate>(tabs));
    }
    void addNotice(std::int32_t id, std::int32_t type, const std::string& dataID1 = "",
                   const std::string& content1 = "") {
        auto db = me->socialDatabase();
        DBNoticeTable::addNoticeID({id}, *db->queue());
        auto notice = std::make_shared<DBNoticeItem>();
        notice->noticeID = id;
        notice->noticeType = type;
        notice->userID = "20" + std::to_string(id);
        notice->userName = "User " + std::to_string(id);
        notice->iconUrl = "http://127.0.0.1:9/img/" + std::to_string(id) + ".jpg";
        notice->postTime = std::to_string(1400000000 + id);
        notice->dataID1 = dataID1;
        if (!content1.empty()) notice->content1 = content1;
        DBNoticeTable::markNoticePulled({notice}, *db->queue());
    }
    void addLetter(const std::string& id, const std::string& other, const std::string& time) {
        auto item = std::make_shared<DBMsgItem>();
        item->msgID = id;
        item->objUserID = other;
        item->userName = "User " + other;
        item->postTime = time;
        item->content = "letter " + id;
        DBMsgTable::addMsgItem({item}, *me->socialDatabase()->queue());
    }
    void show() {
        push(centre);
        ASSERT_TRUE(pumpUntil([&] {
            advance(0.05);
            return !centre->notifyArr().empty() || !centre->letterArr().empty();
        }, testsupport::realTimeBound(testsupport::kWaitSeconds)));
    }
    // Signed in with two notices on show, and the delete bar up.
    void editTwoNotices() {
        me = signInAsMe();
        addNotice(1, 3);
        addNotice(2, 3);
        show();
        centre->msgDeleteBtnClick();
        settle();
    }
    // The stand-in holds one notice for user 100: Seven shared a feed.
    void serveOneNoticeFromSeven() {
        server.account().setNoticeIds("100", {5});
        server.account().setNoticeEntity(
            5, {{"id", 5},
                {"time", "1400000005"},
                {"entity",
                 {{"type", 1},
                  {"master", {{"uid", "7"}, {"nickname", "Seven"}, {"photourl", "http://127.0.0.1:9/img/7.jpg"}}},
                  {"data", {{"feed", {{"fid", "f5"}, {"type", "1"}, {"content", {{"title", "a"}, {"md5sum", "m"}}}}}}}}}});
    }
    void showLetters() {
        centre->segmentedControl()->setSelectedSegmentIndex(1);
        centre->segmentedAction();
        settle();
    }

    std::shared_ptr<UserManager> me;
    std::shared_ptr<TabBarRecorder> tabs;
    std::shared_ptr<VLMsgCenterViewController> centre;
};

TEST_F(MsgCenterScreenTest, ComingIntoViewMarksNoticesReadAndLoadsBothPages) {
    me = signInAsMe();
    addNotice(1, 3);
    addNotice(2, 1, "77");
    addLetter("10", "300", "1400000010");
    addLetter("11", "300", "1400000020");
    addLetter("12", "301", "1400000005");
    ASSERT_TRUE(DBNoticeTable::hasUnreadNotice(*me->socialDatabase()->queue()));
    show();
    EXPECT_FALSE(DBNoticeTable::hasUnreadNotice(*me->socialDatabase()->queue()));
    EXPECT_EQ(centre->notifyArr().size(), 2u);
    ASSERT_EQ(centre->letterArr().size(), 2u) << "one row per other user";
    EXPECT_EQ(centre->letterArr()[0]->objUserID, "300");
    auto row = visibleCell<MessageTableViewCell>(centre->notifyTableView(), 0);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->msgCheck()->isHidden());
    auto letterRow = visibleCell<MessageLetterCell>(centre->letterTableView(), 0);
    ASSERT_TRUE(letterRow);
    EXPECT_FALSE(letterRow->letterIcon()->isHidden()) << "unread letters carry the mark";
}

// Signed in before the notice poller's first round for the user has ended,
// the notice page does not say it is empty: it waits, then shows what the
// round brought, or that nothing came.
TEST_F(MsgCenterScreenTest, TheNoticePageWaitsForThePollersFirstRoundInsteadOfSayingItIsEmpty) {
    me = signInAsMe();
    serveOneNoticeFromSeven();
    push(centre);
    settle();
    auto notices = centre->notifyTableView();
    EXPECT_TRUE(centre->notifyArr().empty());
    EXPECT_TRUE(notices->isAwaitingContent()) << "the first notices are on their way, not missing";

    NoticeManager::sharedInstance()->fetchNotice();
    ASSERT_TRUE(pumpUntil([&] {
        advance(0.05);
        return !centre->notifyArr().empty();
    }, testsupport::realTimeBound(testsupport::kWaitSeconds)));
    settle();
    EXPECT_FALSE(notices->isAwaitingContent());
    auto row = visibleCell<MessageTableViewCell>(notices, 0);
    ASSERT_TRUE(row) << "the notice that came is listed without leaving the page";
    EXPECT_EQ(row->msgContent()->text(), "Seven");

    // Another user with no notices: waiting until his round, then empty.
    signIn("you@example.com", "101", "tok-101", "You");
    server.social().addAccount("101", "tok-101");
    nav->popToRootViewController(false);
    settle();
    push(centre);
    settle();
    EXPECT_TRUE(centre->notifyArr().empty());
    EXPECT_TRUE(notices->isAwaitingContent());
    NoticeManager::sharedInstance()->fetchNotice();
    ASSERT_TRUE(pumpUntil([&] {
        advance(0.05);
        return !notices->isAwaitingContent();
    }, testsupport::realTimeBound(testsupport::kWaitSeconds)));
    EXPECT_TRUE(centre->notifyArr().empty());
}

// Signed in, the centre reads both lists off the main thread. Its read of
// the notices is done before the poller's first round stores one, and its
// answer is handed over after that round has shown the notice: the older
// read is left unused, and the notice stays listed.
TEST_F(MsgCenterScreenTest, AReadOfTheNoticesOlderThanThePollersRoundLeavesTheRoundsNotices) {
    me = signInAsMe();
    push(centre);
    settle();
    ASSERT_TRUE(centre->notifyArr().empty());
    ASSERT_TRUE(centre->notifyTableView()->isAwaitingContent()) << "the poller's first round is still to come";
    {
        // The read goes on to the letters once it has read the notices.
        StatementWatch lettersRead(me->socialDatabase()->queue(), "SELECT *, max(posttime) FROM msg");
        centre->onUserChanged();  // as a sign-in from the centre does
        ASSERT_TRUE(lettersRead.waitUntilBegun());
    }
    // The round stores its notice and says so, before the read's answer is
    // handed to the main thread (whose tasks have not run since).
    addNotice(1, 3);
    platform::NotificationCenter::defaultCenter().post(NoticeManager::kNoticesSettledNotification);
    ASSERT_EQ(centre->notifyArr().size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !centre->letterTableView()->isAwaitingContent(); }))
        << "the older read never answered";
    settle();
    EXPECT_EQ(centre->notifyArr().size(), 1u) << "the older read's empty list replaced the round's notice";
    EXPECT_FALSE(centre->notifyTableView()->isAwaitingContent());
    EXPECT_TRUE(visibleCell<MessageTableViewCell>(centre->notifyTableView(), 0));
}

TEST_F(MsgCenterScreenTest, SignedOutOffersTheLoginOncePerRun) {
    push(centre);
    EXPECT_TRUE(loginPresentedOver(centre));
    centre->dismissViewController(false);
    nav->dismissViewController(false);
    nav->popToRootViewController(false);
    settle();
    auto again = std::make_shared<VLMsgCenterViewController>();
    push(again);
    EXPECT_FALSE(loginPresentedOver(again));
}

// A sign-out elsewhere (settings) leaves the centre in its tab; coming back to
// it shows nobody's notices or letters, not the account that signed out.
TEST_F(MsgCenterScreenTest, ComingBackAfterASignOutShowsNoneOfTheOldAccountsRows) {
    me = signInAsMe();
    addNotice(1, 3);
    addLetter("10", "300", "1400000010");
    show();
    ASSERT_FALSE(centre->notifyArr().empty());
    me->logOut();
    me.reset();
    centre->viewWillAppear(false);
    settle();
    EXPECT_TRUE(centre->notifyArr().empty());
    EXPECT_TRUE(centre->letterArr().empty());
    EXPECT_FALSE(visibleCell<MessageTableViewCell>(centre->notifyTableView(), 0));
    showLetters();
    EXPECT_FALSE(visibleCell<MessageLetterCell>(centre->letterTableView(), 0));
}

// Signed out, the centre offers the sign-in; the user signs in there and the
// login screen goes: the centre, never left, shows his notices and letters
// without the user leaving the tab and coming back.
TEST_F(MsgCenterScreenTest, SigningInFromTheCentreShowsTheNewUsersListsThere) {
    server.account().addUser("me@example.com", "secret1", "100", "tok-me", profile("Me"));
    server.social().addAccount("100", "tok-me");
    server.account().setUserFacts("7", "seven", "http://127.0.0.1:9/img/7.jpg");
    server.account().addLetter({"m1", "7", "100", "hello", "1400000100", true});
    serveOneNoticeFromSeven();
    push(centre);
    settle();
    ASSERT_TRUE(loginPresentedOver(centre));
    auto presented = std::dynamic_pointer_cast<platform::NavigationController>(
        centre->presentedViewController() ? centre->presentedViewController() : nav->presentedViewController());
    auto login = std::dynamic_pointer_cast<LoginViewController>(presented->viewControllers().front());
    ASSERT_TRUE(login);
    login->emailField()->setText("me@example.com");
    login->passwordField()->setText("secret1");
    ASSERT_TRUE(driver->tap(login->loginButton()).ok);
    // Well inside one round of either poller: the lists come from the sign-in.
    // The clock moves on in small steps, 2 s at most, while the answers come
    // in real time, for as long as a busy machine needs.
    const auto bothListed = [&] { return !centre->notifyArr().empty() && !centre->letterArr().empty(); };
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(testsupport::realTimeBound(testsupport::kWaitSeconds));
    for (int step = 0; !bothListed() && std::chrono::steady_clock::now() < until; ++step) {
        if (step < 40) advance(0.05);
        pumpUntil(bothListed, 0.05);
    }
    ASSERT_TRUE(bothListed()) << "the lists of the new user never came: " << centre->notifyArr().size()
                              << " notices, " << centre->letterArr().size() << " letters";
    settle();
    ASSERT_TRUE(UserManager::currentUser());
    EXPECT_FALSE(loginPresentedOver(centre));
    auto notice = visibleCell<MessageTableViewCell>(centre->notifyTableView(), 0);
    ASSERT_TRUE(notice) << "the notice page shows the new user's notice";
    EXPECT_EQ(notice->msgContent()->text(), "Seven");
    showLetters();
    auto letter = visibleCell<MessageLetterCell>(centre->letterTableView(), 0);
    ASSERT_TRUE(letter) << "the letter page shows the new user's letter";
    ASSERT_EQ(centre->letterArr().size(), 1u);
    EXPECT_EQ(centre->letterArr()[0]->objUserID, "7");
}

TEST_F(MsgCenterScreenTest, NoticeTapsOpenByType) {
    me = signInAsMe();
    addNotice(3, 3);
    addNotice(7, 7);
    addNotice(2, 2, "55");
    show();
    auto indexOf = [&](int type) {
        for (std::size_t i = 0; i < centre->notifyArr().size(); ++i)
            if (centre->notifyArr()[i]->noticeType == type) return int(i);
        return -1;
    };
    centre->didSelectRow(*centre->notifyTableView(), {0, indexOf(7)});
    settle();
    EXPECT_EQ(topScreen(), centre) << "type 7 does nothing";
    centre->didSelectRow(*centre->notifyTableView(), {0, indexOf(3)});
    settle();
    auto page = std::dynamic_pointer_cast<VLUserZoneViewController>(topScreen());
    ASSERT_TRUE(page) << "a follow notice opens the user without a request";
    EXPECT_EQ(page->uid(), "203");
    nav->popViewController(false);
    settle();

    server.setJsonAnswer(kOneTaskPath, {{"status", 0}, {"data", nlohmann::json::array()}});
    centre->didSelectRow(*centre->notifyTableView(), {0, indexOf(2)});
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(kOneTaskPath).size() == 1; }, testsupport::realTimeBound(10)));
    EXPECT_TRUE(pumpUntil([&] { return showsMessage(text("label_load_fail")); }, testsupport::realTimeBound(5)));
    auto request = server.firstRequestTo(kOneTaskPath);
    EXPECT_EQ(request.queryValue("aid"), "55");
    EXPECT_EQ(request.queryValue("token"), "tok-me");
    EXPECT_EQ(request.formValue("uid"), "100");

    std::shared_ptr<DBTaskItem> opened;
    app->openTaskDetail = [&](const std::shared_ptr<DBTaskItem>& task) { opened = task; };
    server.setJsonAnswer(kOneTaskPath, {{"status", 1}, {"data", nlohmann::json::array({{{"ask", {{"aid", "55"}, {"text", "la la"}}}, {"user", {{"uid", "200"}}}}})}});
    centre->didSelectRow(*centre->notifyTableView(), {0, indexOf(2)});
    ASSERT_TRUE(pumpUntil([&] { return opened != nullptr; }, testsupport::realTimeBound(10)));
    EXPECT_EQ(opened->taskID, "55");
}

TEST_F(MsgCenterScreenTest, ConversationTapOpensItAndSwipeDeleteRemovesEveryLetterWithThatUser) {
    me = signInAsMe();
    addLetter("10", "300", "1400000010");
    addLetter("11", "300", "1400000020");
    addLetter("12", "301", "1400000005");
    show();
    showLetters();
    centre->didSelectRow(*centre->letterTableView(), {0, 0});
    settle();
    auto conversation = std::dynamic_pointer_cast<LetterDetailViewController>(topScreen());
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->objUserID(), "300");
    nav->popViewController(false);
    settle();
    centre->commitEditingStyle(*centre->letterTableView(), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    EXPECT_TRUE(DBMsgTable::getConversation("300", *me->socialDatabase()->queue()).empty());
    ASSERT_EQ(centre->letterArr().size(), 1u);
    EXPECT_EQ(centre->letterArr()[0]->objUserID, "301");
}

TEST_F(MsgCenterScreenTest, SelectAllThenDeleteEmptiesThePageAndBringsTheTabBarBack) {
    editTwoNotices();
    EXPECT_TRUE(centre->isEditMode());
    EXPECT_FALSE(centre->segmentedControl()->isEnabled());
    EXPECT_EQ(centre->editButton()->currentTitle(), text("btn_cancel"));
    EXPECT_EQ(tabs->calls, std::vector<bool>{true});
    auto row = visibleCell<MessageTableViewCell>(centre->notifyTableView(), 0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->msgCheck()->isHidden());
    EXPECT_TRUE(row->msgTime()->isHidden());
    EXPECT_DOUBLE_EQ(centre->notifyTableView()->frame().maxY(), centre->notifyDeleteMenu()->frame().minY());

    centre->onSelectAllButtonClicked(*centre->notifyDeleteMenu());
    centre->onDeleteButtonClicked(*centre->notifyDeleteMenu());
    settle();
    EXPECT_FALSE(centre->isEditMode());
    EXPECT_TRUE(centre->notifyArr().empty());
    EXPECT_TRUE(DBNoticeTable::loadAllPulledNotices(*me->socialDatabase()->queue()).empty());
    EXPECT_EQ(tabs->calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(centre->notifyTableView()->frame(), platform::Rect(0, 0, 320, platform::Device::screenHeight() - 112));
}

// The store refuses the deletions (a full disk, a read-only or locked file;
// here triggers): the cause is logged, each action is said once, and the
// conversations and notices stay listed and stored.
TEST_F(MsgCenterScreenTest, RefusedDeletionsAreSaidOnceAndKeepTheRows) {
    me = signInAsMe();
    addNotice(1, 3);
    addNotice(2, 3);
    addLetter("10", "300", "1400000010");
    show();
    auto& queue = *me->socialDatabase()->queue();
    for (const char* table : {"msg", "notice"}) ASSERT_TRUE(testsupport::refuseChanges(queue, "BEFORE DELETE", table));
    const std::string notKept = text(NotKeptAlert::kChangeKey);
    testing::internal::CaptureStderr();
    centre->onSelectAllButtonClicked(*centre->notifyDeleteMenu());
    centre->onDeleteButtonClicked(*centre->notifyDeleteMenu());
    EXPECT_TRUE(showsMessage(notKept));
    EXPECT_EQ(centre->notifyArr().size(), 2u);
    settle(2);  // the message goes
    showLetters();
    centre->commitEditingStyle(*centre->letterTableView(), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    EXPECT_TRUE(showsMessage(notKept));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("disk is full"), std::string::npos) << log;
    EXPECT_EQ(centre->letterArr().size(), 1u);
    EXPECT_EQ(DBNoticeTable::loadAllPulledNotices(queue).size(), 2u);
    EXPECT_EQ(DBMsgTable::getConversation("300", queue).size(), 1u);
}

TEST_F(MsgCenterScreenTest, EditingAgainWhileTheDeleteBarSlidesAwayKeepsTheBarAndTheTabBarAway) {
    editTwoNotices();
    const platform::Rect raised = centre->notifyDeleteMenu()->frame();
    centre->msgDeleteBtnClick();  // leave edit mode: the bar slides down
    advance(0.1);
    centre->msgDeleteBtnClick();  // and edit again before it is down
    settle();
    EXPECT_TRUE(centre->isEditMode());
    EXPECT_EQ(tabs->calls, (std::vector<bool>{true, true})) << "the leaving slide's end brought the tab bar back";
    EXPECT_EQ(centre->notifyDeleteMenu()->frame(), raised);
    EXPECT_DOUBLE_EQ(centre->notifyTableView()->frame().maxY(), raised.minY());
}

TEST_F(MsgCenterScreenTest, EditButtonDoesNothingOnAnEmptyPageAndDeletingNothingSaysSo) {
    me = signInAsMe();
    addNotice(1, 3);
    show();
    showLetters();
    centre->msgDeleteBtnClick();
    EXPECT_FALSE(centre->isEditMode()) << "the letters page is empty";
    centre->segmentedControl()->setSelectedSegmentIndex(0);
    centre->segmentedAction();
    centre->msgDeleteBtnClick();
    settle();
    ASSERT_TRUE(centre->isEditMode());
    centre->onDeleteButtonClicked(*centre->notifyDeleteMenu());
    EXPECT_TRUE(showsMessage(text("label_nothing_selected")));
    EXPECT_FALSE(centre->isEditMode());
    EXPECT_EQ(centre->notifyArr().size(), 1u);
}

TEST_F(MsgCenterScreenTest, ALetterArrivingInEditModeReloadsAndDropsTheMarks) {
    me = signInAsMe();
    addLetter("10", "300", "1400000010");
    show();
    showLetters();
    centre->msgDeleteBtnClick();
    settle();
    centre->letterTableViewCheckBtnClick(0);
    ASSERT_TRUE(centre->letterArr()[0]->markToDelete);
    addLetter("11", "301", "1400000020");
    platform::NotificationCenter::defaultCenter().post(MsgManager::kUpdateMsgNotification);
    EXPECT_EQ(centre->letterArr().size(), 2u);
    for (const auto& letter : centre->letterArr()) EXPECT_FALSE(letter->markToDelete);
    EXPECT_TRUE(centre->isEditMode());
}

// A notice that a song was shared says so whole: its line runs on under the
// time, not cut where half the row is free.
TEST_F(MsgCenterScreenTest, ASharedSongsNoticeShowsItsWholeLine) {
    auto& texts = platform::Localization::shared();
    const std::string language = texts.language();
    texts.setLanguage("zh-Hans");
    me = signInAsMe();
    addNotice(1, 1, "77", "Lantern Harbour");
    show();
    settle();
    auto row = visibleCell<MessageTableViewCell>(centre->notifyTableView(), 0);
    ASSERT_TRUE(row);
    const auto& line = row->msgType();
    EXPECT_EQ(line->text(), "分享了“Lantern Harbour”");
    const double textWidth = platform::measureText(line->text(), line->font()).width;
    EXPECT_LE(textWidth, line->bounds().width()) << "the label is as wide as its text";

    // On pixels: the line's ink runs as far as its whole text reaches.
    platform::ViewRenderer renderer(window->bounds().size, 1);
    renderer.render(*window);
    cairo_surface_t* surface = renderer.surface();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const platform::Rect band = line->convertRectTo(line->bounds(), window.get());
    const platform::Rect rowFrame = row->convertRectTo(row->bounds(), window.get());
    auto pixel = [&](int x, int y) { return data + y * stride + x * 4; };
    const unsigned char* background = pixel(int(rowFrame.maxX()) - 4, int(band.midY()));
    int rightmostInk = -1;
    for (int y = int(band.minY()); y < int(band.maxY()); ++y) {
        for (int x = int(band.minX()); x < int(rowFrame.maxX()) - 4; ++x) {
            const unsigned char* p = pixel(x, y);
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(int(p[channel]) - int(background[channel])) > 60) rightmostInk = std::max(rightmostInk, x);
        }
    }
    // (The closing quote's ink stands in the left half of its advance.)
    EXPECT_GE(rightmostInk, int(band.minX() + textWidth) - 12) << "ends where the whole text ends, at x "
                                                              << band.minX() + textWidth;
    EXPECT_LE(rightmostInk, int(band.minX() + textWidth) + 2);
    texts.setLanguage(language);
}

}  // namespace
