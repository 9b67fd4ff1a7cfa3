#include "platform/ui/RowHeights.h"

#include <bit>

namespace platform {

RowHeights::RowHeights(std::vector<double> heights) : heights_(std::move(heights)), tree_(heights_.size() + 1, 0) {
    // Linear build: each node passes its sum on to its parent once.
    for (std::size_t i = 1; i < tree_.size(); ++i) {
        tree_[i] += heights_[i - 1];
        const std::size_t parent = i + (i & (~i + 1));
        if (parent < tree_.size()) tree_[parent] += tree_[i];
    }
}

void RowHeights::setHeight(int row, double height) {
    const double delta = height - heights_[std::size_t(row)];
    heights_[std::size_t(row)] = height;
    if (delta == 0) return;
    for (std::size_t i = std::size_t(row) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

double RowHeights::top(int row) const {
    double sum = 0;
    for (std::size_t i = std::size_t(row); i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
}

int RowHeights::rowAt(double y) const {
    if (y < 0) return -1;
    // Descend the tree for the longest prefix of rows whose heights sum to
    // at most y: the row after it holds y.
    std::size_t at = 0;
    double rest = y;
    for (std::size_t step = tree_.size() > 1 ? std::bit_floor(tree_.size() - 1) : 0; step > 0; step >>= 1) {
        const std::size_t next = at + step;
        if (next < tree_.size() && tree_[next] <= rest) {
            at = next;
            rest -= tree_[next];
        }
    }
    return int(at);
}

}  // namespace platform
