/*
 * Computes row heights for tasks and answers and caches them in the records' textViewHeight and
 * cellHeight, where zero means not yet measured.
 */
#include "tasks/TaskRowMetrics.h"

#include "platform/ui/Painter.h"
#include "platform/ui/TextView.h"
#include "records/DBTaskCommentItem.h"
#include "records/DBTaskItem.h"

double TaskRowMetrics::textViewFitHeight(const std::string& text, double width) {
    const double inset = platform::TextView::kTextInset;
    const double textWidth = width - 2 * inset;
    const double height =
        text.empty() || textWidth <= 0 ? 0 : platform::measureText(text, platform::Font::system(kTextFontSize), textWidth, 0).height;
    return height + 2 * inset;
}

double TaskRowMetrics::taskRowHeight(DBTaskItem& task) {
    if (task.textViewHeight == 0)
        task.textViewHeight = float(textViewFitHeight(task.content.value_or(""), kTaskTextWidth) + 8);
    // Example: a measured 40 gives textViewHeight 48 and cellHeight 48 - 8 + 62 + 44 = 146.
    if (task.cellHeight == 0) task.cellHeight = task.textViewHeight - 8 + 62 + 44;
    return task.cellHeight;
}

double TaskRowMetrics::commentRowHeight(DBTaskCommentItem& comment) {
    if (comment.textViewHeight == 0)
        comment.textViewHeight = float(textViewFitHeight(comment.content.value_or(""), kCommentTextWidth) + 8);
    if (comment.cellHeight == 0)
        comment.cellHeight = comment.textViewHeight - 8 + 50 + 42 + (comment.isReply ? 20 : 0);
    return comment.cellHeight;
}
