/*
 * Tests the task page of VLHallViewController, the hall's second page. SetUp swaps in a testing
 * clip player and a counter of music pauses through ScopedServices<TaskServices>, signs in, and
 * registers users 42 and 7 with the task service. TearDown resets the screen, stops the clip
 * player, restores the services and frees the player, in that order. open() pushes the screen,
 * waits for the first task request and a non-empty task list, switches to the right-hand page and
 * resets musicPauses, so only pauses caused by the test itself are counted.
 */
#include "hall/VLHallViewController.h"

#include "HallTestSupport.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "recognition/AQPlayerManager.h"
#include "records/DBTaskItem.h"
#include "standin/TaskService.h"
#include "support/AnswersHandled.h"
#include "tasks/DBTaskTable.h"
#include "tasks/TaskRowMetrics.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskTableViewCell.h"
#include "tasks/VLTaskDetailViewController.h"

namespace {

using halltest::HallTest;
using standin::TaskService;

// The hall's second page: the public task list in task rows, whose samples
// play through the clip player the hall follows while it is shown.
class HallTaskPageTest : public HallTest {
protected:
    void SetUp() override {
        HallTest::SetUp();
        clipPlayer = AQPlayerManager::makeForTesting();
        // The screen reaches the clip player and the music pause only through these closures,
        // which lets the tests watch both.
        taskServices->clipPlayer = [this] { return clipPlayer; };
        taskServices->pauseMusic = [this] { ++musicPauses; };
        signIn();
        server->tasks().addUser({"42", "tok42", "Me", ""});
        server->tasks().addUser({"7", "tok7", "Asker", ""});
    }
    void TearDown() override {
        screen.reset();
        clipPlayer->stop();
        taskServices.restore();
        clipPlayer.reset();
        HallTest::TearDown();
    }
    void open() {
        musicPauses = 0;
        screen = std::make_shared<VLHallViewController>();
        push(screen);
        waitFor([&] { return server->requestCount(TaskService::kGetPath) > 0 && !screen->tasks().empty(); });
        screen->clickRightTitle();
        settle();
        musicPauses = 0;
    }
    std::shared_ptr<TaskTableViewCell> row(int index) {
        return std::dynamic_pointer_cast<TaskTableViewCell>(screen->taskTableView()->cellForRow({0, index}));
    }

    testsupport::ScopedServices<TaskServices> taskServices;
    std::shared_ptr<AQPlayerManager> clipPlayer;
    std::shared_ptr<VLHallViewController> screen;
    int musicPauses = 0;
};

TEST_F(HallTaskPageTest, RowsAreTaskRowsMeasuredByTheirTextAndOpenTheDetailOrTheAsker) {
    // Task 1 is text only; task 2 has empty text plus a recording. Newest first, row 0 is the
    // recorded task and row 1 the text task.
    server->tasks().addTask("7", 1, "Which song goes la la la?");
    server->tasks().addTask("7", 2, "", 5, "r1");
    open();
    ASSERT_EQ(screen->tasks().size(), 2u);
    auto recorded = row(0), text = row(1);
    ASSERT_TRUE(recorded && text);
    EXPECT_EQ(text->taskStyle(), TaskTableViewCell::kStylePlain);
    EXPECT_EQ(text->userName()->text(), "Asker");
    EXPECT_TRUE(text->playButton()->isHidden()) << "a text task has nothing to play";
    EXPECT_FALSE(recorded->playButton()->isHidden());
    EXPECT_FALSE(recorded->idleIcon()->isHidden());
    // An empty text is as high as an empty text view, plus the card's fixed parts.
    EXPECT_DOUBLE_EQ(*screen->heightForRow(*screen->taskTableView(), {0, 0}),
                     TaskRowMetrics::textViewFitHeight("", TaskRowMetrics::kTaskTextWidth) + 106);
    // The list is mirrored in the user's own database, where nothing reads it.
    EXPECT_EQ(DBTaskTable::loadAllTasks(*user->socialQueue, DBTaskTable::kHall).size(), 2u);

    // Tapping the asker's photo in row 1 opens the asker's zone, recorded as "Asker|7|-".
    screen->onTaskPhotoClicked(1);
    EXPECT_EQ(userZones, std::vector<std::string>{"Asker|7|-"});
    ASSERT_TRUE(driver->tap(text->commentButton()).ok);
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLTaskDetailViewController>(nav->topViewController()));
}

TEST_F(HallTaskPageTest, APlayTapWhileASampleIsPlayingOnlyStopsItAndLeavingStopsTheSample) {
    const std::string a = server->tasks().addTask("7", 2, "hum one", 3, "r");
    const std::string b = server->tasks().addTask("7", 3, "hum two", 3, "r");
    open();
    // A file of 64000 zero bytes under dataRoot is enough for the clip player to reach Playing,
    // tagged with task a.
    const auto clip = dataRoot / "a.pcm";
    platform::writeFileAtomically(clip, std::string(64000, '\0'));
    clipPlayer->startPath(clip, a);
    settle();
    ASSERT_EQ(clipPlayer->state(), AQPlayerManager::Playing);
    // Row 1 is task a: playing; row 0 (task b) idle.
    EXPECT_FALSE(row(1)->playingAnimation()->isHidden());
    EXPECT_FALSE(row(0)->idleIcon()->isHidden());
    // Row 1 is a and row 0 is b. Tapping b's play while a plays only stops a: the player goes
    // idle, nothing pauses the music, and a's row returns to idle.
    ASSERT_TRUE(driver->tap(row(0)->playButton()).ok);
    settle();
    EXPECT_EQ(clipPlayer->state(), AQPlayerManager::Idle);
    EXPECT_EQ(musicPauses, 0);
    EXPECT_FALSE(row(1)->idleIcon()->isHidden());

    // A second tap on b plays it, pausing the music once and tagging the player with b.
    ASSERT_TRUE(driver->tap(row(0)->playButton()).ok);
    EXPECT_EQ(musicPauses, 1) << "the music pauses for the sample";
    EXPECT_EQ(clipPlayer->currentTag(), b);

    // Pushing another screen over the hall stops the sample.
    nav->pushViewController(std::make_shared<platform::ViewController>(), false);
    settle();
    EXPECT_EQ(clipPlayer->state(), AQPlayerManager::Idle);
}

// Pulling down reloads the first page (an empty one empties the list and
// its mirror); pulling up appends, and does nothing on an empty list.
TEST_F(HallTaskPageTest, HeaderReplacesFooterAppendsAndEmptyPagesAreHandled) {
    // With a page size of 2 and three tasks, open shows two. The footer then asks from max_id
    // equal to the second row's id and appends the third.
    server->tasks().setPageSize(2);
    for (int i = 0; i < 3; ++i) server->tasks().addTask("7", 1, "task " + std::to_string(i));
    open();
    ASSERT_EQ(screen->tasks().size(), 2u);
    screen->taskFooter()->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return screen->tasks().size() == 3; }));
    EXPECT_EQ(server->lastRequestTo(TaskService::kGetPath).queryValue("max_id"),
              screen->tasks()[1]->taskID.value_or("?"));
    settle();
    const auto before = server->requestCount(TaskService::kGetPath);
    screen->taskFooter()->beginRefreshing();  // the last page is empty: nothing changes
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, TaskService::kGetPath, before + 1); }));
    settle();
    EXPECT_EQ(screen->tasks().size(), 3u);

    // A forced empty first page on a header pull empties the list, the table and the hall mirror
    // in DBTaskTable.
    server->setJsonAnswer(TaskService::kGetPath, {{"status", 1}, {"data", nlohmann::json::array()}});
    screen->taskHeader()->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return screen->tasks().empty(); }));
    settle();
    EXPECT_EQ(screen->taskTableView()->numberOfRows(0), 0);
    EXPECT_TRUE(DBTaskTable::loadAllTasks(*user->socialQueue, DBTaskTable::kHall).empty());
    const auto afterEmpty = server->requestCount(TaskService::kGetPath);
    // A footer pull on the now-empty list sends nothing and stops refreshing.
    screen->taskFooter()->beginRefreshing();
    settle(0.5);
    EXPECT_EQ(server->requestCount(TaskService::kGetPath), afterEmpty);
    EXPECT_FALSE(screen->taskFooter()->isRefreshing());
}

TEST_F(HallTaskPageTest, SigningInLoadsTheTaskPageAgainForTheNewUser) {
    server->tasks().addTask("7", 1, "Which song goes la la la?");
    const auto me = user;
    // Clearing user makes the first task request go out with an empty token.
    user.reset();  // nobody signed in when the hall opens
    screen = std::make_shared<VLHallViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return server->requestCount(TaskService::kGetPath) == 1; }));
    settle();
    EXPECT_EQ(server->lastRequestTo(TaskService::kGetPath).queryValue("token"), "");

    // Restoring the user and posting the notification must send a second request with tok42, after
    // which the list holds the one task.
    user = me;  // signed in, which the sign-in announces as news of the user
    platform::NotificationCenter::defaultCenter().post(VLHallViewController::kUpdateUserInfoNotification);
    ASSERT_TRUE(waitFor([&] { return server->requestCount(TaskService::kGetPath) == 2; }))
        << "the sign-in is a reason to load the tasks";
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, TaskService::kGetPath, 2); }));
    settle();
    EXPECT_EQ(server->lastRequestTo(TaskService::kGetPath).queryValue("token"), "tok42");
    EXPECT_EQ(screen->tasks().size(), 1u);

    // Other news of the same user's profile asks for nothing new.
    platform::NotificationCenter::defaultCenter().post(VLHallViewController::kUpdateUserInfoNotification);
    settle();
    EXPECT_EQ(server->requestCount(TaskService::kGetPath), 2u);
}

}  // namespace
