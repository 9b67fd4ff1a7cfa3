/*
 * Exercises the task detail screen against a test task server: each test seeds tasks and answers
 * on the server, opens a VLTaskDetailViewController on one task, waits for the requests the screen
 * sends, and then checks those requests' query and form values, the screen's comment list, the
 * shared task item's fields and the visible rows. The fixture's SetUp adds one task and keeps its
 * id in aid. open builds a fresh screen for a task taken from the service and pushes it, and
 * openAndLoad also waits for the answer-list request. Several tests tap through the driver or
 * click through real window events, so hit-testing runs as it would for a user. pillIcon renders
 * the window so the play pill's glyph can be compared between states.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TaskTestSupport.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/render/ViewRenderer.h"
#include "support/RealTimeBound.h"
#include "support/SpeexRecords.h"
#include "support/window/WindowEvents.h"
#include "tasks/TaskCommentTableViewCell.h"
#include "tasks/TaskTableViewCell.h"
#include "tasks/VLFloatMenu.h"
#include "tasks/VLTaskDetailViewController.h"

namespace {

using standin::TaskService;

// Fixture shared by every test below; it reuses the base's server, signed-in user, clip player and
// recorded counters such as loginGates, musicPauses, userPages and opened.
class TaskDetailScreenTest : public tasktest::TaskScreenTest {
protected:
    void SetUp() override {
        TaskScreenTest::SetUp();
        // The task is asked by "me", the default signed-in uid per the first test, so most tests
        // view it as its asker; the 7 shows up as the duration label 7".
        aid = server->tasks().addTask("me", 2, "which song goes la la la", 7, "r0", server->url("clip.spx"));
    }
    void open(const std::string& taskID) {
        // ASSERT_TRUE in a void helper only returns from open itself, so a missing task leaves
        // screen unchanged and the calling test must not rely on it afterwards.
        task = serviceTask(taskID);
        ASSERT_TRUE(task);
        screen = std::make_shared<VLTaskDetailViewController>();
        screen->setTask(task);
        push(screen);
    }
    void openAndLoad(const std::string& taskID, std::size_t answersRequests = 1) {
        open(taskID);
        // The wait counts every request to the path since the log was last cleared, so callers
        // that reload pass the running total rather than 1.
        waitForAnswers(TaskService::kGetAnswerPath, answersRequests);
    }
    std::shared_ptr<TaskCommentTableViewCell> answerRow(int row) {
        // Row 0 is the task itself and answers start at row 1, so a task with two answers has
        // three rows.
        return visibleCell<TaskCommentTableViewCell>(screen->tableView(), row);
    }

    // The icon square of the task row's play pill as the window draws it:
    // '#' where a white glyph lightens the pill (whose red is 0), '.' elsewhere.
    std::string pillIcon(const TaskTableViewCell& row) {
        // Frames must be current before rendering, or the icon origin read below could belong to
        // an old layout.
        window->layoutIfNeeded();
        platform::ViewRenderer renderer{window->bounds().size};
        renderer.render(*window);
        // Converting to nil gives window coordinates, which the renderer's pixel grid follows.
        const auto origin = row.idleIcon()->convertPointTo({0, 0}, nullptr);
        std::string mask;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 26; ++x) {
                // Window points are doubled to reach device pixels, so the 26-by-26 square covers
                // 13 by 13 points from the icon's top-left corner.
                auto c = renderer.pixel(int(std::lround(origin.x * 2)) + x, int(std::lround(origin.y * 2)) + y);
                // Since the pill's red is 0, any red above 0.45 can only come from the glyph drawn
                // over it.
                mask += c.red > 0.45 ? '#' : '.';
            }
        return mask;
    }
    // Gives a count that the tests compare against a floor, so an icon blended into the pill
    // registers as too few pixels.
    static long glyphPixels(const std::string& mask) { return long(std::count(mask.begin(), mask.end(), '#')); }

    // Half a second of a tone, as the upload service keeps a sample.
    static std::string speexSample() { return testsupport::speexRecords(testsupport::tonePcm(0.5)); }

    // Id of the task added in SetUp; most tests open this task.
    std::string aid;
    // The item handed to the screen; tests read it afterwards to see the commentScore, taskStatus
    // and adoptID the screen writes back.
    std::shared_ptr<DBTaskItem> task;
    std::shared_ptr<VLTaskDetailViewController> screen;
};

// The first page is requested with max_id 0 and lists the newest answer first; its count becomes
// the task's commentScore and the task row's score label.
TEST_F(TaskDetailScreenTest, TheFirstPageListsTheAnswersAndRenewsTheAnswerCount) {
    server->tasks().addAnswer(aid, "her", "maybe song A");
    server->tasks().addAnswer(aid, "her", "or song B");
    openAndLoad(aid);
    auto request = server->firstRequestTo(TaskService::kGetAnswerPath);
    EXPECT_EQ(request.queryValue("max_id"), "0");
    EXPECT_EQ(request.queryValue("aid"), aid);
    EXPECT_EQ(request.formValue("uid"), "me");
    ASSERT_EQ(screen->comments().size(), 2u);
    EXPECT_EQ(screen->comments()[0]->content, "or song B");
    EXPECT_EQ(task->commentScore, 2);
    EXPECT_EQ(screen->numberOfRows(*screen->tableView(), 0), 3);
    auto taskRow = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    ASSERT_TRUE(taskRow);
    EXPECT_EQ(taskRow->commentScore()->text(), "2");
    EXPECT_EQ(taskRow->durationLabel()->text(), "7\"");
}

// The asker gets the more button on every answer and others get the reply button instead; clearing
// the log on each pass lets openAndLoad wait for a single request again.
TEST_F(TaskDetailScreenTest, OnlyTheAskerSeesTheMoreButtonOnEveryAnswer) {
    server->tasks().addAnswer(aid, "me", "my own hint");
    server->tasks().addAnswer(aid, "her", "song A");
    struct Case {
        std::string viewer, token;
        bool more;
    };
    for (const Case& c : {Case{"me", "tok-me", true}, Case{"her", "tok-her", false}}) {
        signedIn = TaskService::User{c.viewer, c.token, c.viewer, ""};
        server->clearLog();
        openAndLoad(aid);
        for (int row : {1, 2}) {
            auto cell = answerRow(row);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->moreButton()->isHidden(), !c.more) << c.viewer << " row " << row;
            EXPECT_EQ(cell->replyButton()->isHidden(), c.more) << c.viewer << " row " << row;
        }
        // Only the first answer row hides its top separator line.
        EXPECT_TRUE(answerRow(1)->topLine()->isHidden());
        EXPECT_FALSE(answerRow(2)->topLine()->isHidden());
        // Popping and settling before the next pass means it pushes a new screen onto a navigation
        // stack that holds no earlier one.
        nav->popViewController(false);
        settle();
    }
}

// Without a user the screen opens the login gate once, sends no answer request and shows only the
// task row.
TEST_F(TaskDetailScreenTest, NobodySignedInOpensTheLoginGateAndLoadsNothing) {
    signedIn.reset();
    open(aid);
    settle();
    EXPECT_EQ(loginGates, 1);
    EXPECT_EQ(server->requestCount(TaskService::kGetAnswerPath), 0u);
    EXPECT_EQ(screen->numberOfRows(*screen->tableView(), 0), 1);
}

// Text of blanks only is refused with a message and nothing is sent, while real text goes out with
// its leading blanks kept.
TEST_F(TaskDetailScreenTest, ABlankAnswerIsRefusedAndAnAnswerIsSentAsTyped) {
    openAndLoad(aid);
    screen->textField()->setText("   ");
    screen->sendButtonClicked();
    EXPECT_TRUE(showsMessage(text("label_invalid_content")));
    EXPECT_EQ(server->requestCount(TaskService::kAddAnswerPath), 0u);

    screen->textField()->setText("  it is song C");
    // Held, so the waiting window is seen before a quick answer takes it away.
    server->hold(TaskService::kAddAnswerPath);
    ASSERT_TRUE(driver->tap(screen->sendButton()).ok);
    EXPECT_TRUE(screen->waitingWindow().isShowing());
    server->release(TaskService::kAddAnswerPath);
    waitForAnswers(TaskService::kAddAnswerPath);
    // After a successful send the screen reloads the list, so this is the second request for the
    // answer path.
    waitForAnswers(TaskService::kGetAnswerPath, 2);
    auto sent = server->firstRequestTo(TaskService::kAddAnswerPath);
    EXPECT_EQ(sent.formValue("text"), "  it is song C");
    // With no reply target, both pid and puid are sent as "0".
    EXPECT_EQ(sent.queryValue("pid"), "0");
    EXPECT_EQ(sent.queryValue("puid"), "0");
    EXPECT_FALSE(screen->waitingWindow().isShowing());
    EXPECT_EQ(screen->textField()->text(), "");
    ASSERT_EQ(screen->comments().size(), 1u);
    EXPECT_EQ(task->commentScore, 1);
}

// Tapping reply on an answer makes it the reply target, and the reply bar sits 22 points above the
// edit bar.
TEST_F(TaskDetailScreenTest, ARepliesTargetStaysAfterSendingUntilTheAnswersButtonCancelsIt) {
    const std::string answer = server->tasks().addAnswer(aid, "her", "song A");
    signedIn = TaskService::User{"her", "tok-her", "Her", ""};
    openAndLoad(aid);
    ASSERT_TRUE(driver->tap(answerRow(1)->replyButton()).ok);
    ASSERT_EQ(screen->targetReplyItem(), screen->comments()[0]);
    EXPECT_FALSE(screen->replyView()->isHidden());
    EXPECT_DOUBLE_EQ(screen->replyView()->frame().minY(), screen->editView()->frame().minY() - 22);
    EXPECT_NE(screen->replyLabel()->text().find("Her"), std::string::npos);

    screen->textField()->setText("no, song B");
    screen->sendButtonClicked();
    waitForAnswers(TaskService::kAddAnswerPath);
    auto sent = server->firstRequestTo(TaskService::kAddAnswerPath);
    // A reply carries the target answer's id as pid and its author's uid as puid.
    EXPECT_EQ(sent.queryValue("pid"), answer);
    EXPECT_EQ(sent.queryValue("puid"), "her");
    waitForAnswers(TaskService::kGetAnswerPath, 2);
    // The target is not cleared by sending, so a second message would reply to the same answer.
    ASSERT_TRUE(screen->targetReplyItem());
    EXPECT_EQ(screen->targetReplyItem()->commentID, answer);
    // The reply shows as one: taller row, text lower, reply line shown.
    ASSERT_TRUE(screen->comments()[0]->isReply);
    auto reply = answerRow(1);
    EXPECT_FALSE(reply->replyView()->isHidden());
    // The reply row lays its text out lower (at y 66) to leave room for the quoted answer.
    EXPECT_DOUBLE_EQ(reply->content()->frame().minY(), 66);

    // The answers button is what drops the reply target and hides the reply bar.
    screen->onCommentButtonClicked();
    settle();
    EXPECT_FALSE(screen->targetReplyItem());
    EXPECT_TRUE(screen->replyView()->isHidden());
}

// Row 1 shows the newest answer, song B, so adopting from its menu sends song B's id; the task
// then moves to status 2 and only that row shows the accepted icon.
TEST_F(TaskDetailScreenTest, TheAskerAdoptsAnAnswerThroughTheMenuAndCannotAdoptItTwice) {
    server->tasks().addAnswer(aid, "her", "song A");
    const std::string second = server->tasks().addAnswer(aid, "her", "song B");
    openAndLoad(aid);
    ASSERT_TRUE(driver->tap(answerRow(1)->moreButton()).ok);
    settle();
    ASSERT_TRUE(screen->floatMenu()->superview());
    // The float menu opens 150 points wide.
    EXPECT_DOUBLE_EQ(screen->floatMenu()->frame().width(), 150);
    ASSERT_TRUE(driver->tap(screen->adoptMenuButton()).ok);
    EXPECT_FALSE(screen->floatMenu()->superview());
    waitForAnswers(TaskService::kUpdateStatusPath);
    EXPECT_EQ(server->firstRequestTo(TaskService::kUpdateStatusPath).queryValue("adopt_id"), second);
    EXPECT_EQ(task->taskStatus, 2);
    EXPECT_EQ(task->adoptID, second);
    EXPECT_EQ(server->tasks().task(aid)["ask"]["adopt_id"], second);
    EXPECT_FALSE(answerRow(1)->acceptedIcon()->isHidden());
    EXPECT_TRUE(answerRow(2)->acceptedIcon()->isHidden());

    // Calling the handler again once the task is adopted only shows a message; the request count
    // below stays at one.
    screen->adoptMenuButton()->setTag(1);
    screen->onMoreAcceptClicked(screen->adoptMenuButton());
    EXPECT_TRUE(showsMessage(text("task_already_adopted")));
    settle();
    EXPECT_EQ(server->requestCount(TaskService::kUpdateStatusPath), 1u);
}

// After a reload row 1 holds song C, yet adopting still sends song B's id, so the menu keeps the
// answer it was opened for rather than a row index.
TEST_F(TaskDetailScreenTest, AdoptingAfterAReloadAdoptsTheAnswerTheMenuWasOpenedFor) {
    server->tasks().addAnswer(aid, "her", "song A");
    const std::string b = server->tasks().addAnswer(aid, "her", "song B");
    openAndLoad(aid);
    ASSERT_TRUE(driver->tap(answerRow(1)->moreButton()).ok);  // song B
    settle();
    server->tasks().addAnswer(aid, "him", "song C");
    screen->loadNewComments();
    waitForAnswers(TaskService::kGetAnswerPath, 2);
    ASSERT_EQ(screen->comments().size(), 3u);
    ASSERT_EQ(screen->comments()[0]->content, "song C") << "row 1 shows another answer now";
    ASSERT_TRUE(driver->tap(screen->adoptMenuButton()).ok);
    waitForAnswers(TaskService::kUpdateStatusPath);
    EXPECT_EQ(server->firstRequestTo(TaskService::kUpdateStatusPath).queryValue("adopt_id"), b);
    EXPECT_EQ(task->adoptID, b);
}

TEST_F(TaskDetailScreenTest, APullDownThatIsRefusedKeepsTheAnswersAndSaysSo) {
    server->tasks().addAnswer(aid, "her", "song A");
    server->tasks().addAnswer(aid, "her", "song B");
    openAndLoad(aid);
    ASSERT_EQ(screen->comments().size(), 2u);
    // A status 0 refusal with a message, a status 2 answer and a status 1 answer without data must
    // all leave the loaded answers as they were.
    const nlohmann::json refusals[] = {{{"status", 0}, {"msg", "not login"}}, {{"status", 2}}, {{"status", 1}}};
    // Running total of answer-list requests, starting with the one openAndLoad waited for.
    std::size_t asked = 1;
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.dump());
        server->setJsonAnswer(TaskService::kGetAnswerPath, refusal);
        screen->loadNewTaskCommentData(*screen->header());
        waitForAnswers(TaskService::kGetAnswerPath, ++asked);
        EXPECT_EQ(screen->comments().size(), 2u);
        EXPECT_EQ(screen->numberOfRows(*screen->tableView(), 0), 3);
        EXPECT_TRUE(showsMessage(text("label_load_fail")));
        settle(2);
    }
    // A readable empty list still empties it.
    server->setJsonAnswer(TaskService::kGetAnswerPath, {{"status", 1}, {"data", nlohmann::json::array()}});
    screen->loadNewTaskCommentData(*screen->header());
    waitForAnswers(TaskService::kGetAnswerPath, ++asked);
    EXPECT_TRUE(screen->comments().empty());
}

// A refusal from the service shows the send-failed message, while a dropped connection only hides
// the waiting window; in both cases the typed text stays.
TEST_F(TaskDetailScreenTest, RefusalsAndTransportFailuresShowTheirMessagesAndKeepTheText) {
    openAndLoad(aid);
    struct Case {
        std::optional<standin::Failure> failure;
        std::string message;
    };
    server->setJsonAnswer(TaskService::kAddAnswerPath, {{"status", 0}, {"msg", "not login"}});
    screen->textField()->setText("song A");
    screen->sendButtonClicked();
    waitForAnswers(TaskService::kAddAnswerPath);
    EXPECT_TRUE(showsMessage(text("task_send_fail")));
    EXPECT_EQ(screen->textField()->text(), "song A");
    EXPECT_FALSE(screen->waitingWindow().isShowing());

    server->clearAnswer(TaskService::kAddAnswerPath);
    // The canned refusal is cleared first so the drop, not the JSON answer, is what this send
    // meets.
    server->fail(TaskService::kAddAnswerPath, standin::Failure::Drop);
    settle(2);
    screen->sendButtonClicked();
    waitForAnswers(TaskService::kAddAnswerPath, 2);
    // The drop is detected in real time, so the wait gets a real-time bound of five seconds rather
    // than only pumped events.
    pumpUntil([&] { return !screen->waitingWindow().isShowing(); }, testsupport::realTimeBound(5));
    EXPECT_FALSE(screen->waitingWindow().isShowing());
    EXPECT_EQ(screen->textField()->text(), "song A");
    EXPECT_FALSE(showsMessage(text("task_send_fail")));
}

// Pulling up on an empty list sends nothing; once answers are paged two at a time, a pull asks for
// answers after the last one loaded and appends the third.
TEST_F(TaskDetailScreenTest, PullingUpPagesAfterTheLastAnswerAndNotAtAllWithoutAnswers) {
    openAndLoad(aid);
    screen->footer()->beginRefreshing();
    settle();
    EXPECT_EQ(server->requestCount(TaskService::kGetAnswerPath), 1u);

    for (int i = 0; i < 3; ++i) server->tasks().addAnswer(aid, "her", "song " + std::to_string(i));
    server->tasks().setPageSize(2);
    screen->loadNewComments();
    waitForAnswers(TaskService::kGetAnswerPath, 2);
    ASSERT_EQ(screen->comments().size(), 2u);
    screen->footer()->beginRefreshing();
    waitForAnswers(TaskService::kGetAnswerPath, 3);
    EXPECT_EQ(server->lastRequestTo(TaskService::kGetAnswerPath).queryValue("max_id"),
              screen->comments()[1]->commentID);
    EXPECT_EQ(screen->comments().size(), 3u);
    EXPECT_EQ(task->commentScore, 2);  // the first page's count, not the service's total
}

// 138 plus one character is allowed, one more at 139 is refused with a message, deleting at the
// limit is allowed, and 100 plus 40 (140) is refused.
TEST_F(TaskDetailScreenTest, AnswersHoldAtMost139Characters) {
    openAndLoad(aid);
    auto& field = *screen->textField();
    field.setText(std::string(138, 'a'));
    EXPECT_TRUE(screen->shouldChangeCharacters(field, {138, 0}, "b"));
    field.setText(std::string(139, 'a'));
    EXPECT_FALSE(screen->shouldChangeCharacters(field, {139, 0}, "b"));
    EXPECT_TRUE(showsMessage(text("label_content_out_of_limit")));
    EXPECT_TRUE(screen->shouldChangeCharacters(field, {138, 1}, ""));
    field.setText(std::string(100, 'a'));
    EXPECT_FALSE(screen->shouldChangeCharacters(field, {100, 0}, std::string(40, 'b')));
}

TEST_F(TaskDetailScreenTest, AChineseAnswerHolds139CharactersAndFullWidthBlanksAreRefused) {
    openAndLoad(aid);
    // The helper asserts by itself, so a failure inside it stops the test here.
    ASSERT_NO_FATAL_FAILURE(typeChineseUpToTheLimit(screen->textField()));

    // Blanks other than ASCII spaces must be refused too, so the send below is checked for the
    // message and for no request.
    screen->textField()->setText("\xE3\x80\x80\xE3\x80\x80 \xC2\xA0");  // full-width, ASCII and no-break spaces
    ASSERT_TRUE(driver->tap(screen->sendButton()).ok);
    EXPECT_TRUE(showsMessage(text("label_invalid_content")));
    EXPECT_EQ(server->requestCount(TaskService::kAddAnswerPath), 0u);
}

TEST_F(TaskDetailScreenTest, LinksInTheTaskAndItsAnswersOpenWhenTapped) {
    const std::string linked =
        server->tasks().addTask("me", 2, "www.tunes.example/la is it this one?", 7, "r1", server->url("clip.spx"));
    server->tasks().addAnswer(linked, "her", "https://songs.example/s?id=7 maybe");
    openAndLoad(linked);
    auto answer = answerRow(1);
    auto taskRow = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    ASSERT_TRUE(answer && taskRow);
    // A point on the first characters of a text, which is where each link stands.
    auto onFirstCharacters = [](const std::shared_ptr<platform::TextView>& text) {
        // Offsetting by the text inset lands inside the first glyphs, not on the padding around
        // the text.
        return text->convertPointTo({platform::TextView::kTextInset + 12, platform::TextView::kTextInset + 6}, nullptr);
    };

    ASSERT_TRUE(driver->tapAt(onFirstCharacters(answer->content())).ok);
    ASSERT_TRUE(driver->tapAt(onFirstCharacters(taskRow->content())).ok);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://songs.example/s?id=7", "http://www.tunes.example/la"}));

    // Beside the link the tap is the row's, as before; nothing opens.
    auto content = answer->content();
    const platform::Point besideTheLink = content->convertPointTo(
        {content->bounds().width() - platform::TextView::kTextInset - 4, platform::TextView::kTextInset + 6}, nullptr);
    // A tap near the right edge of the same line falls outside the link, so the opened list stays
    // at two.
    ASSERT_TRUE(driver->tapAt(besideTheLink).ok);
    EXPECT_EQ(opened.size(), 2u);
}

// A local file path as streamUrl plays under the tag temp rather than the task id, so the row
// keeps its idle icon while the clip plays.
TEST_F(TaskDetailScreenTest, ATaskJustPublishedPlaysTheLastRecordingUnderTheTagTemp) {
    const auto temp = platform::Directories::standard().caches() / "temp.caf";
    // 32000 zero bytes give the player enough data to reach the Playing state.
    platform::writeFileAtomically(temp, std::string(32000, '\0'));
    auto published = std::make_shared<DBTaskItem>(*serviceTask(aid));
    published->streamUrl = temp.string();
    screen = std::make_shared<VLTaskDetailViewController>();
    screen->setTask(published);
    push(screen);
    auto row = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver->tap(row->playButton()).ok);
    settle();
    EXPECT_EQ(musicPauses, 1);
    EXPECT_EQ(clipPlayer->currentTag(), "temp");
    EXPECT_EQ(clipPlayer->state(), AQPlayerManager::Playing);
    // The tag differs from the task's id: the row stays idle while it plays.
    EXPECT_FALSE(row->idleIcon()->isHidden());
    // A second press stops playback without pausing the music again.
    screen->onPlayClicked(row->playButton());
    settle();
    EXPECT_EQ(clipPlayer->state(), AQPlayerManager::Idle);
    EXPECT_EQ(musicPauses, 1);
}

// A click on the pill in the window: the pill shows the turning icon while
// the sample is fetched, the speaker animation while it plays, and the play
// icon again when it ends or cannot be fetched, each drawn so it can be seen.
TEST_F(TaskDetailScreenTest, ClickingThePillShowsLoadingThenPlayingUntilTheSampleEndsOrFails) {
    // The clip is held on the server so the Buffering state lasts long enough to be drawn and
    // checked.
    server->setAnswer("/clip.spx", standin::Answer::text(speexSample(), "audio/speex"));
    server->hold("/clip.spx");
    open(aid);
    testsupport::WindowEvents events(window);
    ASSERT_TRUE(events.isOpen()) << SDL_GetError();
    auto row = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    ASSERT_TRUE(row);
    const std::string idle = pillIcon(*row);
    EXPECT_GT(glyphPixels(idle), 20) << "the play icon cannot be told from the pill";

    const auto pill = row->playButton();
    const auto centre = pill->convertPointTo({pill->bounds().midX(), pill->bounds().midY()}, nullptr);
    // A real click at the pill's centre, in window coordinates, goes through the window's event
    // path instead of calling the handler.
    events.click(centre.x, centre.y);
    ASSERT_TRUE(server->waitUntilHeld("/clip.spx"));
    settle(0.25);
    ASSERT_EQ(clipPlayer->state(), AQPlayerManager::Buffering);
    EXPECT_EQ(musicPauses, 1);
    // The row is looked up again before each render in case the table has replaced the cell.
    row = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    const std::string loading = pillIcon(*row);
    EXPECT_GT(glyphPixels(loading), 10) << "nothing on the pill says the sample is being fetched";
    EXPECT_NE(loading, idle);

    server->release("/clip.spx");
    ASSERT_TRUE(pumpUntil([&] { return clipPlayer->state() == AQPlayerManager::Playing; }));
    settle(0.1);
    row = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    const std::string playing = pillIcon(*row);
    EXPECT_GT(glyphPixels(playing), 20) << "nothing on the pill says the sample plays";
    EXPECT_NE(playing, idle);
    EXPECT_NE(playing, loading);
    // After a third of a second the speaker frame must differ, so the icon is checked for
    // animation, not just a still image.
    settle(1.0 / 3);
    EXPECT_NE(pillIcon(*row), playing) << "the speaker does not move while the sample plays";

    // The sample plays to its end: the pill shows the play icon again.
    ASSERT_FALSE(outputs.empty());
    // Playing the last output's queued buffers lets the sample run to its end and returns the
    // player to Idle.
    outputs.back()->playQueued();
    ASSERT_TRUE(pumpUntil([&] { return clipPlayer->state() == AQPlayerManager::Idle; }));
    settle(0.1);
    row = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    EXPECT_EQ(pillIcon(*row), idle);

    // A sample the service cannot give back: loading, then the play icon.
    server->setAnswer("/gone.spx", standin::Answer::text("gone", "text/plain", 404));
    // Changing the id along with the URL makes the new play use tag gone, and reloadData hands
    // both to the row.
    task->streamUrl = server->url("gone.spx");
    task->taskID = "gone";
    screen->tableView()->reloadData();
    settle(0.1);
    events.click(centre.x, centre.y);
    // The wait needs both conditions: the request must have been sent and the player must have
    // dropped back to Idle after the 404.
    ASSERT_TRUE(pumpUntil([&] {
        return server->requestCount("/gone.spx") > 0 && clipPlayer->state() == AQPlayerManager::Idle;
    }));
    settle(0.1);
    row = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    EXPECT_EQ(clipPlayer->currentTag(), "gone");
    EXPECT_EQ(pillIcon(*row), idle);
}

// Photo taps open the user pages for the answer's author and then for the task's asker, in that
// order.
TEST_F(TaskDetailScreenTest, LeavingTheScreenStopsTheClipAndPhotosOpenTheirUsersPages) {
    server->tasks().addAnswer(aid, "her", "song A");
    openAndLoad(aid);
    screen->onPhotoClicked(answerRow(1)->photoBtn());
    auto row = visibleCell<TaskTableViewCell>(screen->tableView(), 0);
    screen->onPhotoClicked(row->photoBtn());
    EXPECT_EQ(userPages, (std::vector<std::string>{"Her/her/photo", "Me/me/photo"}));

    const auto clip = dataRoot / "c.pcm";
    platform::writeFileAtomically(clip, std::string(64000, '\0'));
    // The clip is started directly under the task's id, as the screen's own play would tag it.
    clipPlayer->startPath(clip, aid);
    settle();
    ASSERT_EQ(clipPlayer->state(), AQPlayerManager::Playing);
    // Popping the screen alone must stop the clip, with no explicit stop call.
    nav->popViewController(false);
    settle();
    EXPECT_EQ(clipPlayer->state(), AQPlayerManager::Idle);
}

}  // namespace
