#pragma once

#include <string>

struct DBTaskItem;
struct DBTaskCommentItem;

// The row-height rules of the task screens. Heights are measured once and
// kept in the record, so scrolling never measures a text again.
class TaskRowMetrics {
public:
    TaskRowMetrics() = delete;

    static constexpr double kTaskTextWidth = 288;
    static constexpr double kCommentTextWidth = 268;
    static constexpr double kTextFontSize = 12;

    // The height a read-only text view of system font 12 needs for text at
    // the given width with unbounded height (the view's own insets included).
    static double textViewFitHeight(const std::string& text, double width);

    // Task row: textViewHeight = measured + 8, cellHeight = textViewHeight - 8 + 62 + 44.
    static double taskRowHeight(DBTaskItem& task);
    // Answer row: textViewHeight = measured + 8, cellHeight = textViewHeight - 8 + 50 + 42 (+ 20 for a reply).
    static double commentRowHeight(DBTaskCommentItem& comment);
};
