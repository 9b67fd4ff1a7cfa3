#include <gtest/gtest.h>

#include "TaskTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Files.h"
#include "platform/ui/AlertView.h"
#include "tasks/DBTaskTable.h"
#include "tasks/TaskTableViewCell.h"
#include "tasks/VLFloatMenu.h"
#include "tasks/VLMyTaskViewController.h"
#include "tasks/VLTaskDetailViewController.h"
#include "tasks/VLTaskEditTextViewController.h"
#include "tasks/VLTaskEditViewController.h"

namespace {

using standin::TaskService;

// Adds to the shared task screen fixture a way to open the list for a given user and read back its
// state; screen keeps the open list so every helper reaches the same instance.
class TaskListScreenTest : public tasktest::TaskScreenTest {
protected:
    // mine picks the own-task mode, which in these tests keeps a cache and a row menu; uid and
    // name default to the signed-in "me". All setters run before push, so open(false, "her",
    // "Her") yields the title "Her" and obj_uid "her".
    void open(bool mine, const std::string& uid = "me", const std::string& name = "Me") {
        screen = std::make_shared<VLMyTaskViewController>();
        screen->setIsMyTask(mine);
        screen->setObjUserID(uid);
        screen->setObjUserName(name);
        push(screen);
    }
    // Ids in the order the screen holds them; a task without an id becomes "" so positions still
    // match rows.
    std::vector<std::string> listedIDs() const {
        std::vector<std::string> ids;
        for (const auto& t : screen->tasks()) ids.push_back(t->taskID.value_or(""));
        return ids;
    }
    // Reads the own-task cache straight from the database queue, in loadAllTasks order, for
    // comparison with listedIDs.
    std::vector<std::string> cachedIDs() const {
        std::vector<std::string> ids;
        for (const auto& t : DBTaskTable::loadAllTasks(*database->queue(), "task_mine")) ids.push_back(t->taskID.value_or(""));
        return ids;
    }
    // The cell is looked up only among visible rows and may be null, hence the
    // ASSERT_TRUE(row(...)) checks before buttons are touched.
    std::shared_ptr<TaskTableViewCell> row(int r) { return visibleCell<TaskTableViewCell>(screen->tableView(), r); }

    std::shared_ptr<VLMyTaskViewController> screen;
};

// With the list request held, the cached "old" row must appear alone first; after release the
// first page holds only a (her task is not listed), and it replaces both the list and the cache.
TEST_F(TaskListScreenTest, OwnTasksShowTheCacheFirstThenTheFirstPageWhichReplacesIt) {
    auto cached = std::make_shared<DBTaskItem>();
    cached->taskID = "old";
    cached->taskType = 1;
    DBTaskTable::addTasks({cached}, *database->queue(), "task_mine");
    const std::string a = server->tasks().addTask("me", 1, "words I remember");
    server->tasks().addTask("her", 1, "not mine");
    // Holding the list path keeps the first page back, so the loop below can only succeed by
    // showing the cache.
    server->hold(TaskService::kGetPath);
    open(true);
    // Polls with a short settle on each pass until exactly the cached row is listed.
    ASSERT_TRUE(pumpUntil([&] {
        settle(0.05);
        return listedIDs() == std::vector<std::string>{"old"};
    }));
    EXPECT_EQ(screen->titleLabel()->text(), text("task_my_title"));
    server->release(TaskService::kGetPath);
    waitForAnswers(TaskService::kGetPath);
    auto request = server->firstRequestTo(TaskService::kGetPath);
    EXPECT_EQ(request.queryValue("type"), "personal");
    EXPECT_EQ(request.queryValue("obj_uid"), "me");
    // max_id 0 asks for the first page; later pages send the last listed id, as the paging test
    // shows.
    EXPECT_EQ(request.queryValue("max_id"), "0");
    EXPECT_EQ(request.queryValue("token"), "tok-me");
    EXPECT_EQ(listedIDs(), std::vector<std::string>{a});
    EXPECT_EQ(cachedIDs(), std::vector<std::string>{a});
    ASSERT_TRUE(row(0));
    EXPECT_TRUE(row(0)->moreButton());
    // Own rows carry a more button and the answers button sits at x 204 beside it; rows without it
    // place the answers button at 246.
    EXPECT_DOUBLE_EQ(row(0)->commentButton()->frame().minX(), 204);
}

TEST_F(TaskListScreenTest, AnotherUsersTasksHaveNoMenuNoCacheAndHisNameAsTitle) {
    server->tasks().addTask("her", 2, "hummed this", 6, "r", "");
    open(false, "her", "Her");
    waitForAnswers(TaskService::kGetPath);
    EXPECT_EQ(screen->titleLabel()->text(), "Her");
    ASSERT_EQ(screen->tasks().size(), 1u);
    EXPECT_TRUE(cachedIDs().empty());
    ASSERT_TRUE(row(0));
    EXPECT_FALSE(row(0)->moreButton());
    EXPECT_DOUBLE_EQ(row(0)->commentButton()->frame().minX(), 246);
    // The other-user screen registers no observer for update_notice; the count is taken with the
    // screen still open.
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount("update_notice"), 0u);
}

TEST_F(TaskListScreenTest, PullingUpAppendsTheNextPageToListAndCacheAndAnEmptyPageChangesNothing) {
    for (int i = 0; i < 3; ++i) server->tasks().addTask("me", 1, "task number " + std::to_string(i));
    // With pages of two, three tasks split into a full first page and a one-task second page, so a
    // third pull finds nothing.
    server->tasks().setPageSize(2);
    open(true);
    waitForAnswers(TaskService::kGetPath);
    ASSERT_EQ(screen->tasks().size(), 2u);
    // The last listed id becomes max_id of the next pull.
    const std::string last = screen->tasks().back()->taskID.value_or("");
    screen->footer()->beginRefreshing();
    waitForAnswers(TaskService::kGetPath, 2);
    EXPECT_EQ(server->lastRequestTo(TaskService::kGetPath).queryValue("max_id"), last);
    EXPECT_EQ(screen->tasks().size(), 3u);
    EXPECT_EQ(cachedIDs().size(), 3u);
    settle(1);
    screen->footer()->beginRefreshing();
    // The third pull returns no tasks past the last id: the list stays at three and no load-fail
    // message appears.
    waitForAnswers(TaskService::kGetPath, 3);
    EXPECT_EQ(screen->tasks().size(), 3u);
    EXPECT_FALSE(showsMessage(text("label_load_fail")));

    // "update_notice" reloads the first page only.
    platform::NotificationCenter::defaultCenter().post("update_notice");
    // The fourth request comes from the notification and reloads the first page, bringing the list
    // back to the page size of two.
    waitForAnswers(TaskService::kGetPath, 4);
    EXPECT_EQ(screen->tasks().size(), 2u);
}

TEST_F(TaskListScreenTest, NothingHereYetWaitsForTheServiceToSayTheListIsEmpty) {
    auto emptyTextShown = [&] {
        auto label = screen->tableView()->emptyLabel();
        return label && !label->isHidden() && !label->text().empty();
    };
    // A frozen service: the first load is under way for as long as it likes.
    server->hold(TaskService::kGetPath);
    open(true);
    // Five seconds with the request held shows that a pending load keeps the empty text hidden.
    settle(5);
    EXPECT_TRUE(screen->tasks().empty());
    EXPECT_FALSE(emptyTextShown()) << "an empty cache is no word on the list";
    server->release(TaskService::kGetPath);
    waitForAnswers(TaskService::kGetPath);
    settle();
    EXPECT_TRUE(emptyTextShown()) << "the answer says the list is empty";

    // A service that cannot be reached says nothing about the list either:
    // the list says that loading failed.
    screen.reset();
    // Failure::Drop makes the list request fail without an answer, so the empty label reads
    // label_load_fail rather than the empty-list text; requests are counted from the first part,
    // hence 2.
    server->fail(TaskService::kGetPath, standin::Failure::Drop);
    open(true);
    waitForAnswers(TaskService::kGetPath, 2);
    settle();
    ASSERT_TRUE(emptyTextShown());
    EXPECT_EQ(screen->tableView()->emptyLabel()->text(), text("label_load_fail"));
}

// An empty first page leaves no id to page from, so pulling up sends nothing; with signedIn
// cleared, the header pull calls goToLogin once, stops refreshing and sends nothing either.
TEST_F(TaskListScreenTest, PullsNeedASignedInUserAndAPullUpOnAnEmptyListSendsNothing) {
    open(true);
    waitForAnswers(TaskService::kGetPath);
    screen->footer()->beginRefreshing();
    settle();
    EXPECT_EQ(server->requestCount(TaskService::kGetPath), 1u);
    // Clearing signedIn makes the fixture's currentUser report no user.
    signedIn.reset();
    screen->header()->beginRefreshing();
    settle();
    EXPECT_EQ(loginGates, 1);
    EXPECT_FALSE(screen->header()->isRefreshing());
    EXPECT_EQ(server->requestCount(TaskService::kGetPath), 1u);
}

// Three unreadable answers: status 0 with a message, status 1 whose data is not a list, and a bare
// array. The first and last show the load-fail message and the status-1 answer does not; in each
// case the one listed task stays.
TEST_F(TaskListScreenTest, AnswersThatCannotBeReadLeaveTheListAndSayWhatThePullsSay) {
    server->tasks().addTask("me", 1, "keep me in the list");
    open(true);
    waitForAnswers(TaskService::kGetPath);
    ASSERT_EQ(screen->tasks().size(), 1u);
    struct Case {
        nlohmann::json answer;
        bool failMessage;
    };
    const Case cases[] = {
        {nlohmann::json{{"status", 0}, {"msg", "not login"}}, true},
        {nlohmann::json{{"status", 1}, {"data", "nothing"}}, false},
        {nlohmann::json::array(), true},
    };
    // Counts list requests so far, starting with the one from opening; each case adds one.
    std::size_t sent = 1;
    for (const auto& c : cases) {
        server->setJsonAnswer(TaskService::kGetPath, c.answer);
        settle(2);
        screen->header()->beginRefreshing();
        waitForAnswers(TaskService::kGetPath, ++sent);
        EXPECT_EQ(showsMessage(text("label_load_fail")), c.failMessage) << c.answer.dump();
        EXPECT_EQ(screen->tasks().size(), 1u) << c.answer.dump();
    }
}

// Cancel (index 0) sends no close request. A status 0 answer shows task_delete_fail and keeps both
// rows. Only the service's own answer removes a from the list, the cache and the service.
TEST_F(TaskListScreenTest, DeletingAsksFirstAndRemovesTheRowFromListAndCacheOnlyWhenTheServiceClosedIt) {
    const std::string a = server->tasks().addTask("me", 1, "first task text");
    const std::string b = server->tasks().addTask("me", 2, "second task", 6, "r", "");
    open(true);
    waitForAnswers(TaskService::kGetPath);
    // Newest first: b was added after a, so row 1 is a.
    ASSERT_EQ(listedIDs(), (std::vector<std::string>{b, a}));

    ASSERT_TRUE(driver->tap(row(1)->moreButton()).ok);
    settle();
    ASSERT_TRUE(screen->floatMenu()->superview());
    ASSERT_TRUE(driver->tap(screen->deleteButton()).ok);
    ASSERT_TRUE(screen->deleteAlert());
    // Choosing delete hides the float menu before the confirmation is answered.
    EXPECT_FALSE(screen->floatMenu()->superview());
    screen->clickedButtonAtIndex(*screen->deleteAlert(), 0);  // cancel
    settle();
    EXPECT_EQ(server->requestCount(TaskService::kClosePath), 0u);

    // The close path answering status 0 counts as a failed delete.
    server->setJsonAnswer(TaskService::kClosePath, {{"status", 0}});
    screen->onDeleteButtonClicked(screen->deleteButton());
    screen->clickedButtonAtIndex(*screen->deleteAlert(), 1);
    waitForAnswers(TaskService::kClosePath);
    EXPECT_TRUE(showsMessage(text("task_delete_fail")));
    EXPECT_EQ(screen->tasks().size(), 2u);

    // Clearing the set answer hands the close path back to the service's own handling, which
    // closes the task.
    server->clearAnswer(TaskService::kClosePath);
    settle(2);
    screen->onDeleteButtonClicked(screen->deleteButton());
    screen->clickedButtonAtIndex(*screen->deleteAlert(), 1);
    waitForAnswers(TaskService::kClosePath, 2);
    // The close request names the task by aid.
    EXPECT_EQ(server->lastRequestTo(TaskService::kClosePath).queryValue("aid"), a);
    EXPECT_TRUE(showsMessage(text("task_deleted")));
    EXPECT_EQ(listedIDs(), std::vector<std::string>{b});
    EXPECT_EQ(cachedIDs(), std::vector<std::string>{b});
    EXPECT_TRUE(server->tasks().task(a).is_null());
}

// A reload while the menu or its confirmation is open moves the rows: the
// confirmation still closes the task it was asked for.
TEST_F(TaskListScreenTest, DeleteClosesTheTaskItWasAskedForAfterAReload) {
    const std::string a = server->tasks().addTask("me", 1, "first task text");
    const std::string b = server->tasks().addTask("me", 1, "second task");
    open(true);
    waitForAnswers(TaskService::kGetPath);
    ASSERT_EQ(listedIDs(), (std::vector<std::string>{b, a}));
    // Opens the menu on row 1, which is task a.
    ASSERT_TRUE(driver->tap(row(1)->moreButton()).ok);
    settle();
    const std::string c = server->tasks().addTask("me", 1, "third task");
    screen->loadNewTaskData();  // a reload while the menu is open
    waitForAnswers(TaskService::kGetPath, 2);
    // The reload puts c on top, so row 1 now holds b while the pending menu was opened for a.
    ASSERT_EQ(listedIDs(), (std::vector<std::string>{c, b, a}));
    ASSERT_TRUE(driver->tap(screen->deleteButton()).ok);
    ASSERT_TRUE(screen->deleteAlert());
    server->tasks().addTask("me", 1, "fourth task");
    screen->loadNewTaskData();  // and another before "OK"
    waitForAnswers(TaskService::kGetPath, 3);
    // A fourth task has since moved a down to row 3; the confirmation must still close a alone.
    screen->clickedButtonAtIndex(*screen->deleteAlert(), 1);
    waitForAnswers(TaskService::kClosePath);
    EXPECT_EQ(server->lastRequestTo(TaskService::kClosePath).queryValue("aid"), a);
    EXPECT_TRUE(server->tasks().task(a).is_null());
    EXPECT_FALSE(server->tasks().task(b).is_null());
    EXPECT_FALSE(server->tasks().task(c).is_null());
}

// The same for Edit: the composer opens with the task the menu was opened
// for, not the one a reload moved under the menu's row.
TEST_F(TaskListScreenTest, EditOpensTheTaskItWasAskedForAfterAReload) {
    const std::string a = server->tasks().addTask("me", 1, "first task text");
    server->tasks().addTask("me", 1, "second task");
    open(true);
    waitForAnswers(TaskService::kGetPath);
    ASSERT_TRUE(driver->tap(row(1)->moreButton()).ok);
    settle();
    server->tasks().addTask("me", 1, "third task");
    screen->loadNewTaskData();  // a reload while the menu is open
    waitForAnswers(TaskService::kGetPath, 2);
    // a now sits at row 2, so the row the menu was opened on no longer holds it.
    ASSERT_EQ(listedIDs().at(2), a);
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);
    settle();
    auto composer = std::dynamic_pointer_cast<VLTaskEditTextViewController>(topScreen());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->textView()->text(), "first task text");
}

// Row 0 is the type 3 task, being newest. Type 1 opens the text composer filled with its content;
// the other kind opens the edit composer holding the very record the list holds, and the answers
// button opens the detail with that record too.
TEST_F(TaskListScreenTest, EditOpensTheComposerOfTheTasksKindAndRowsOpenTheDetailWithTheSameRecord) {
    server->tasks().addTask("me", 1, "a text task");
    server->tasks().addTask("me", 3, "an original", 9, "r", "");
    open(true);
    waitForAnswers(TaskService::kGetPath);
    struct Case {
        int row;
        bool text;
    };
    // Each case pops its composer without animation before the next one opens.
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        screen->onMoreButtonClicked(row(c.row)->moreButton());
        screen->onEditButtonClicked(screen->editButton());
        settle();
        if (c.text) {
            auto composer = std::dynamic_pointer_cast<VLTaskEditTextViewController>(topScreen());
            ASSERT_TRUE(composer);
            EXPECT_EQ(composer->textView()->text(), "a text task");
        } else {
            auto composer = std::dynamic_pointer_cast<VLTaskEditViewController>(topScreen());
            ASSERT_TRUE(composer);
            EXPECT_EQ(composer->task(), screen->tasks()[0]);
        }
        nav->popViewController(false);
        settle();
    }
    ASSERT_TRUE(driver->tap(row(1)->commentButton()).ok);
    settle();
    auto detail = std::dynamic_pointer_cast<VLTaskDetailViewController>(topScreen());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->task(), screen->tasks()[1]);
}

// Both hummed tasks are listed; the player tag decides which row shows the playing animation.
TEST_F(TaskListScreenTest, APlayTapWhileAClipPlaysOnlyStopsItAndTheRowsFollowThePlayer) {
    const std::string a = server->tasks().addTask("me", 2, "hum one", 3, "r", "");
    const std::string b = server->tasks().addTask("me", 2, "hum two", 3, "r", "");
    open(true);
    waitForAnswers(TaskService::kGetPath);
    const auto clip = dataRoot / "a.pcm";
    // Writes a silent PCM clip for the player to start under tag a.
    platform::writeFileAtomically(clip, std::string(64000, '\0'));
    clipPlayer->startPath(clip, a);
    settle();
    ASSERT_EQ(clipPlayer->state(), AQPlayerManager::Playing);
    // Row 1 is task a: playing; row 0 (task b) idle.
    EXPECT_FALSE(row(1)->playingAnimation()->isHidden());
    EXPECT_FALSE(row(0)->idleIcon()->isHidden());
    // A play tap on another row while a clip plays only stops playback: the player goes Idle,
    // music is not paused, and row 1 returns to idle.
    ASSERT_TRUE(driver->tap(row(0)->playButton()).ok);
    settle();
    EXPECT_EQ(clipPlayer->state(), AQPlayerManager::Idle);
    EXPECT_EQ(musicPauses, 0);
    EXPECT_FALSE(row(1)->idleIcon()->isHidden());
    // With nothing playing, the next tap pauses music once and starts the clip tagged b.
    ASSERT_TRUE(driver->tap(row(0)->playButton()).ok);
    EXPECT_EQ(musicPauses, 1);
    EXPECT_EQ(clipPlayer->currentTag(), b);
}

}  // namespace
