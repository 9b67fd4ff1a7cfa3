#include "common/VelmoPageControl.h"

#include <algorithm>

using platform::Color;
using platform::Rect;

VelmoPageControl::VelmoPageControl(platform::ConstructionKey, Rect frame, int pages, int index) : View(frame), curPager_(index) {
    setBackgroundColor(Color::clear());
    int n = std::max(0, pages);
    // Until the owner sets a dot width and interval the dots share the whole
    // width, 5 points apart.
    double width = n > 0 ? (frame.width() - 5.0 * (n - 1)) / n : 0;
    for (int i = 0; i < n; ++i) {
        auto dot = std::make_shared<View>(Rect((width + 5) * i, 0, width, frame.height()));
        dot->setUserInteractionEnabled(false);
        items_.push_back(dot);
    }
    recolour();
}

void VelmoPageControl::didConstruct() {
    for (auto& dot : items_) addSubview(dot);
}

void VelmoPageControl::setItemWidth(double width) {
    itemWidth_ = width;
    placeItems();
}

void VelmoPageControl::setItemInterval(double interval) {
    interval_ = interval;
    placeItems();
}

void VelmoPageControl::setHighlightColor(Color color) {
    highlightColor_ = color;
    recolour();
}

void VelmoPageControl::setNormalColor(Color color) {
    normalColor_ = color;
    recolour();
}

void VelmoPageControl::setCurPager(int page) {
    curPager_ = page;
    recolour();
}

void VelmoPageControl::layoutSubviews() {
    View::layoutSubviews();
    placeItems();
}

void VelmoPageControl::placeItems() {
    // A dot width or interval of 0 would stack every dot in one place; the
    // dots then keep the row they were given at creation.
    if (itemWidth_ <= 0 || interval_ <= 0) return;
    double n = static_cast<double>(items_.size());
    double x0 = (bounds().width() - n * itemWidth_ - interval_) / 2;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i]->setFrame(Rect(x0 + interval_ * static_cast<double>(i), 0, itemWidth_, itemWidth_));
        items_[i]->setCornerRadius(itemWidth_ / 2);
        items_[i]->setClipsToBounds(true);
    }
}

void VelmoPageControl::recolour() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        bool current = static_cast<int>(i) == curPager_;
        items_[i]->setBackgroundColor(current ? highlightColor_.value_or(Color::black())
                                              : normalColor_.value_or(Color::white()));
    }
}
