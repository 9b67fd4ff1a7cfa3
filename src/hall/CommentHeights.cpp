/*
 * Caches one text height per comment row, with -1 meaning not measured yet. textHeight measures a
 * row on first ask and stores the result. estimate answers from the cache or a length-based guess
 * without measuring. reset and insert must follow every change to the row list so entries stay
 * aligned with rows.
 */
#include "hall/CommentHeights.h"

#include <cmath>

#include "platform/ui/Painter.h"

void CommentHeights::insert(std::size_t row) {
    // A row past the end is clamped, so the unknown entry is appended; later rows shift down
    // together with their heights.
    if (row > measured_.size()) row = measured_.size();
    measured_.insert(measured_.begin() + std::ptrdiff_t(row), kUnknown);
}

double CommentHeights::textHeight(std::size_t row, const CommentItem& comment) {
    if (row < measured_.size() && measured_[row] >= 0) return measured_[row];
    const double height = platform::measureText(comment.commentContent.value_or(""), font_, width_, 0,
                                                 platform::kTallestMeasuredText)
                              .height;
    // Rows outside the cache are measured again on every call.
    if (row < measured_.size()) measured_[row] = float(height);
    return height;
}

double CommentHeights::estimate(std::size_t row, const CommentItem& comment) const {
    if (row < measured_.size() && measured_[row] >= 0) return measured_[row];
    return comment.commentContent ? guess(*comment.commentContent) : 0;
}

double CommentHeights::guess(const std::string& text) const {
    if (text.empty()) return 0;
    if (lineHeight_ == 0) lineHeight_ = platform::measureText("Xg", font_, width_).height;
    // Latin letters take about half an em, Chinese characters a whole one;
    // each line break starts a new line.
    const double perLine = width_ / font_.size;
    double lines = 0, ems = 0;
    for (unsigned char c : text) {
        if (c == '\n') {
            lines += std::max(1.0, std::ceil(ems / perLine));
            ems = 0;
        } else if (c < 0x80) {
            ems += 0.55;
        } else if ((c & 0xC0) != 0x80) {
            ems += 1;
        }
    }
    // E.g. with a 12-point font at width 240, perLine is 20 ems: 50 ASCII characters give 27.5
    // ems, and ceil(1.375) = 2 lines.
    lines += std::max(1.0, std::ceil(ems / perLine));
    return lines * lineHeight_;
}
