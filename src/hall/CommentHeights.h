#pragma once

#include <cstddef>
#include <vector>

#include "platform/ui/Font.h"
#include "records/CommentItem.h"

// The heights of a comment list's texts, row by row. The list is not paged
// and may hold tens of thousands of comments, so a text is measured only
// when its row is about to show, once while the row stays in the list; the
// rest go by a guess from the text's length until then.
//
// Threads: main thread only (text measuring keeps per-thread state).
class CommentHeights {
public:
    CommentHeights(platform::Font font, double width) : font_(font), width_(width) {}

    // A new list of `rows` comments: nothing of it is measured yet.
    void reset(std::size_t rows) { measured_.assign(rows, kUnknown); }
    // A comment came into the list at `row`.
    void insert(std::size_t row);
    // The height of the row's text, measured on first ask.
    double textHeight(std::size_t row, const CommentItem& comment);
    // The measured height if there is one, else the guess.
    double estimate(std::size_t row, const CommentItem& comment) const;

private:
    static constexpr float kUnknown = -1;
    double guess(const std::string& text) const;

    platform::Font font_;
    double width_;
    std::vector<float> measured_;
    mutable double lineHeight_ = 0;
};
