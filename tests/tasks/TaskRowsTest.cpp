/*
 * Checks the task list's row pieces on their own: the float menu's layout and placement, the task
 * cell's style-dependent buttons, its binding and play-state pill, the row heights, and the answer
 * cell's adopted badge. task() builds one sample record that each test adjusts. Heights come from
 * TaskRowMetrics, which keeps them on the record as cellHeight; the binding tests measure first so
 * the cell has a height to lay out against.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "records/DBTaskCommentItem.h"
#include "records/DBTaskItem.h"
#include "support/AppTest.h"
#include "tasks/TaskCommentTableViewCell.h"
#include "tasks/TaskRowMetrics.h"
#include "tasks/TaskTableViewCell.h"
#include "tasks/VLFloatMenu.h"

namespace {

using platform::Rect;

class TaskRowsTest : public testsupport::AppTest {};

// Defaults are status 1, 12 seconds, score 3 and adoptID "0"; tests change type, text or status.
std::shared_ptr<DBTaskItem> task(int type, const std::string& text = "words") {
    auto t = std::make_shared<DBTaskItem>();
    t->taskID = "t1";
    t->taskType = type;
    t->content = text;
    t->taskStatus = 1;
    t->streamDuration = 12;
    t->commentScore = 3;
    t->userID = "asker";
    t->adoptID = "0";
    return t;
}

// Two 75x30 buttons make a 150x30 menu with a separator at x 75 as the middle subview. Shown at
// (200, 100), its right edge lands on x 200 and its top at 100 - 15 = 85, so it spans x 50 to 200
// with the point at its vertical middle.
TEST_F(TaskRowsTest, TheMenuLaysItsButtonsLeftToRightAndGrowsLeftwardsOutOfThePoint) {
    auto a = std::make_shared<platform::Button>(Rect(0, 0, 75, 30));
    auto b = std::make_shared<platform::Button>(Rect(0, 0, 75, 30));
    auto menu = VLFloatMenu::initWithButtons({a, b});
    EXPECT_DOUBLE_EQ(menu->totalWidth(), 150);
    EXPECT_DOUBLE_EQ(menu->totalHeight(), 30);
    EXPECT_DOUBLE_EQ(b->frame().minX(), 75);
    ASSERT_EQ(menu->subviews().size(), 3u);  // two buttons and one separator
    auto separator = menu->subviews()[1];
    EXPECT_EQ(separator->frame(), Rect(75, 10, 0.5, 10));
    auto host = std::make_shared<platform::View>(Rect(0, 0, 320, 568));
    menu->showMenu(host, {200, 100});
    EXPECT_EQ(menu->superview(), host);
    EXPECT_EQ(menu->frame(), Rect(50, 85, 150, 30));
    menu->hideMenu();
    EXPECT_FALSE(menu->superview());
}

TEST_F(TaskRowsTest, TheStyleChoosesTheMoreButtonAndWhereTheAnswersButtonSits) {
    struct Case {
        int style;
        bool more;
        double commentX;
    };
    // Styles 0 and 1 have no more button and keep the answers button at 246; style 2 adds the more
    // button and moves it to 204.
    for (const Case& c : {Case{0, false, 246}, Case{1, false, 246}, Case{2, true, 204}}) {
        auto cell = platform::construct<TaskTableViewCell>(c.style, "id");
        EXPECT_EQ(cell->moreButton() != nullptr, c.more) << c.style;
        EXPECT_DOUBLE_EQ(cell->commentButton()->frame().minX(), c.commentX) << c.style;
    }
}

TEST_F(TaskRowsTest, BindingSizesTheCardAndTypeLabelAndHidesThePillOfTextTasks) {
    auto cell = platform::construct<TaskTableViewCell>(0, "id");
    auto text = task(1);
    // Measuring sets cellHeight, which bindTask lays out from: the border is cellHeight minus 10,
    // and the button bar starts 44 above the border's bottom.
    TaskRowMetrics::taskRowHeight(*text);
    cell->bindTask(*text, nullptr);
    EXPECT_TRUE(cell->animationView()->isHidden());
    EXPECT_TRUE(cell->playButton()->isHidden());
    EXPECT_DOUBLE_EQ(cell->borderView()->frame().height(), text->cellHeight - 10);
    EXPECT_DOUBLE_EQ(cell->buttonView()->frame().minY(), text->cellHeight - 10 - 44);
    EXPECT_DOUBLE_EQ(cell->content()->frame().minY(), 48);
    EXPECT_EQ(cell->typeLabel()->frame(), Rect(250, 16, 40, 20));  // a short type keeps the 40-wide box
    EXPECT_EQ(cell->commentScore()->text(), "3");

    auto hummed = task(2);
    // Status 2 shows the solved badge; a type 2 task shows the pill with its duration written as
    // 12".
    hummed->taskStatus = 2;
    TaskRowMetrics::taskRowHeight(*hummed);
    cell->bindTask(*hummed, nullptr);
    EXPECT_FALSE(cell->animationView()->isHidden());
    EXPECT_FALSE(cell->idleIcon()->isHidden());
    EXPECT_EQ(cell->durationLabel()->text(), "12\"");
    EXPECT_FALSE(cell->solvedIcon()->isHidden());
    hummed->taskStatus = 7;  // an unknown status leaves the badge as it was
    cell->bindTask(*hummed, nullptr);
    EXPECT_FALSE(cell->solvedIcon()->isHidden());
}

TEST_F(TaskRowsTest, ThePillShowsOneStateAtATimeAndOneTurningIconAtMost) {
    auto cell = platform::construct<TaskTableViewCell>(0, "id");
    // A repeated loading call still leaves a single loading icon in the pill.
    cell->setStateLoading();
    cell->setStateLoading();
    int loading = 0;
    for (const auto& v : cell->animationView()->subviews())
        if (v == cell->loadingIcon()) ++loading;
    EXPECT_EQ(loading, 1);
    EXPECT_EQ(cell->animationView()->subviews().size(), 4u);  // idle, playing, duration, one loading icon
    EXPECT_TRUE(cell->loadingIcon()->animationForKey("rotationAnimation"));
    EXPECT_TRUE(cell->idleIcon()->isHidden());
    cell->setStatePlaying();
    EXPECT_FALSE(cell->hasLoadingIcon());
    EXPECT_TRUE(cell->playingAnimation()->isAnimating());
    cell->setStateIdle();
    EXPECT_FALSE(cell->playingAnimation()->isAnimating());
    EXPECT_FALSE(cell->idleIcon()->isHidden());
}

// An empty text task measures its text height plus 106; changing its content afterwards returns
// the stored cellHeight unchanged. Answer rows add 92 to text measured at the comment width, and
// replies add 112.
TEST_F(TaskRowsTest, RowHeightsAreMeasuredOnceAndAReplyIsTwentyPointsTaller) {
    auto empty = task(1, "");
    EXPECT_DOUBLE_EQ(TaskRowMetrics::taskRowHeight(*empty),
                     TaskRowMetrics::textViewFitHeight("", TaskRowMetrics::kTaskTextWidth) + 106);
    empty->content = std::string(400, 'w');
    EXPECT_DOUBLE_EQ(TaskRowMetrics::taskRowHeight(*empty), empty->cellHeight);  // kept, not measured again

    DBTaskCommentItem answer, reply;
    answer.content = reply.content = "one short line";
    reply.isReply = true;
    const double measured = TaskRowMetrics::textViewFitHeight("one short line", TaskRowMetrics::kCommentTextWidth);
    EXPECT_DOUBLE_EQ(TaskRowMetrics::commentRowHeight(answer), measured + 92);
    EXPECT_DOUBLE_EQ(TaskRowMetrics::commentRowHeight(reply), measured + 112);
}

// The badge shows only when the task's adoptID equals the comment id. The row index passed to
// bindComment becomes the reply button's tag, and a comment that is not a reply keeps the reply
// view hidden.
TEST_F(TaskRowsTest, AnAnswerRowShowsTheAdoptedBadgeOnlyForTheAdoptedAnswer) {
    auto t = task(2);
    auto cell = platform::construct<TaskCommentTableViewCell>();
    DBTaskCommentItem answer;
    answer.commentID = "a1";
    answer.content = "song A";
    TaskRowMetrics::commentRowHeight(answer);
    cell->bindComment(answer, 1, *t, std::string("someone"));
    EXPECT_TRUE(cell->acceptedIcon()->isHidden());
    EXPECT_TRUE(cell->replyView()->isHidden());
    EXPECT_DOUBLE_EQ(cell->content()->frame().minY(), 46);
    EXPECT_DOUBLE_EQ(cell->replyButton()->frame().minY(), answer.cellHeight - 42);
    t->adoptID = "a1";
    cell->bindComment(answer, 2, *t, std::nullopt);
    EXPECT_FALSE(cell->acceptedIcon()->isHidden());
    EXPECT_FALSE(cell->topLine()->isHidden());
    EXPECT_EQ(cell->replyButton()->tag(), 2);
}

}  // namespace
