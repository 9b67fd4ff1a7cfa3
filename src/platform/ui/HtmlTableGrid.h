#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// The largest spans browsers lay out: a cell asking for more spans these.
inline constexpr std::size_t kHtmlMaxColumnSpan = 1000;
inline constexpr std::size_t kHtmlMaxRowSpan = 65534;

// A colspan or rowspan value as browsers read it: the digits it starts with
// (after spaces and a plus sign), at most largest; 1 when there are none or
// they make 0.
std::size_t htmlSpan(std::string_view value, std::size_t largest);

// The grid the renderer builds for one table, followed while the table is
// written. The grid has a place for every row by the widest row's columns,
// whatever fills it: a cell takes a place for each column it spans, a cell
// spanning rows pushes the cells of the rows below it to the right, and
// every row is filled out to the widest. So a cell of one element can make
// a grid of millions of places, and the places are what the table costs.
//
// Rows are counted generously: besides the rows themselves, every other
// part of the table (row groups, captions, columns) counts as a row, since
// the page's style may make it one.
class HtmlTableGrid {
public:
    // A part of the table other than a cell; tableRow for a row itself.
    void addPart(bool tableRow);
    // A cell of the current row, spans already bounded.
    void addCell(std::size_t columnSpan, std::size_t rowSpan);
    // Places the grid holds beyond one for each cell that have not been
    // taken before: the cost of the table beyond its cells.
    std::size_t takeEmptyPlaces();

private:
    std::size_t rows_ = 0;
    std::size_t tableRows_ = 0;
    std::size_t columns_ = 0;
    std::size_t rowWidth_ = 0;  // columns taken in the current row
    std::size_t cells_ = 0;
    std::size_t taken_ = 0;
    // For each column, the first row that a cell above spanning rows no
    // longer covers.
    std::vector<std::size_t> coveredUntil_;
};

}  // namespace platform
