/*
 * Follows one table's grid as its parts and cells arrive in written order. addPart opens rows,
 * addCell places each cell past the columns that row spans from above still cover, and
 * takeEmptyPlaces reports only how far the unfilled places have grown since its last call.
 */
#include "platform/ui/HtmlTableGrid.h"

#include <algorithm>

namespace platform {

std::size_t htmlSpan(std::string_view value, std::size_t largest) {
    std::size_t at = 0;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t' || value[at] == '\n' || value[at] == '\r' ||
                                 value[at] == '\f'))
        ++at;
    if (at < value.size() && value[at] == '+') ++at;
    std::size_t span = 0;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at)
        span = std::min(span * 10 + std::size_t(value[at] - '0'), largest);
    return std::max<std::size_t>(span, 1);
}

void HtmlTableGrid::addPart(bool tableRow) {
    ++rows_;
    if (!tableRow) return;
    ++tableRows_;
    rowWidth_ = 0;
}

void HtmlTableGrid::addCell(std::size_t columnSpan, std::size_t rowSpan) {
    const std::size_t row = tableRows_ == 0 ? 0 : tableRows_ - 1;
    // The cell goes to the first column no cell above still covers.
    while (rowWidth_ < coveredUntil_.size() && coveredUntil_[rowWidth_] > row) ++rowWidth_;
    if (rowSpan > 1) {
        if (coveredUntil_.size() <= rowWidth_) coveredUntil_.resize(rowWidth_ + 1, 0);
        coveredUntil_[rowWidth_] = std::max(coveredUntil_[rowWidth_], row + rowSpan);
    }
    rowWidth_ += columnSpan;
    columns_ = std::max(columns_, rowWidth_);
    ++cells_;
}

std::size_t HtmlTableGrid::takeEmptyPlaces() {
    // max keeps cells written before any part from making a grid of no places.
    const std::size_t places = std::max(rows_, std::size_t(1)) * columns_;
    const std::size_t empty = places > cells_ ? places - cells_ : 0;
    // With 2 rows of 1000 columns and 2 cells, the first call returns 1998 and later calls return
    // 0 until the grid grows.
    if (empty <= taken_) return 0;
    const std::size_t more = empty - taken_;
    taken_ = empty;
    return more;
}

}  // namespace platform
