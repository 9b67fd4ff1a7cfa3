#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// The heights of one section's rows and where each row starts, kept in a
// binary indexed tree: a row's top, the row at a point and a change of one
// row's height each cost O(log rows), so a list of a hundred thousand rows
// whose heights are learnt as they scroll by never walks every row per frame.
class RowHeights {
public:
    RowHeights() = default;
    explicit RowHeights(std::vector<double> heights);

    int count() const { return int(heights_.size()); }
    double height(int row) const { return heights_[std::size_t(row)]; }
    void setHeight(int row, double height);
    // The sum of the heights of the rows before row (count() gives the total).
    double top(int row) const;
    double total() const { return top(count()); }
    // The row whose span [top, top + height) holds y; -1 above the first
    // row, count() at or below the end.
    int rowAt(double y) const;

private:
    std::vector<double> heights_;
    std::vector<double> tree_;  // 1-based partial sums
};

}  // namespace platform
