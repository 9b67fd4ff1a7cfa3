/*
 * Builds and lays out the shell's bottom tab bar: a pale strip, a hairline, and a label under the
 * raised home item, with items placed at fixed points for a 320-point width. A touch-down on an
 * item calls tabBarItemWasSelected. That method asks the delegate (except for home), moves the
 * selection and reports the new index back.
 */
#include "shell/WexTabBar.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "kit/ShellColors.h"

using platform::Rect;

WexTabBar::WexTabBar(platform::ConstructionKey, Rect frame) : View(frame) {
    setBackgroundColor(platform::Color::clear());
    backgroundView_ = std::make_shared<platform::ImageView>(frame);
    backgroundView_->setBackgroundColor(rgb(247, 247, 247));
    line_ = std::make_shared<platform::View>(Rect(0, kRaisedTop, 320, 0.5));
    line_->setBackgroundColor(rgb(139, 139, 139));
    centerLabel_ = std::make_shared<platform::Label>(Rect(-5, 50, 84, 15.5));
    centerLabel_->setBackgroundColor(platform::Color::clear());
    centerLabel_->setFont(platform::Font::system(10));
    centerLabel_->setTextAlignment(platform::TextAlignment::Center);
    centerLabel_->setTextColor(rgb(38, 151, 245));
    centerLabel_->setText(platform::Localization::shared().string("main_click"));
}

void WexTabBar::didConstruct() {
    // Inserted at the bottom of the stack so items added later by setItems draw over the strip and
    // the line.
    insertSubview(backgroundView_, 0);
    insertSubview(line_, 1);
}

void WexTabBar::setItems(std::vector<std::shared_ptr<WexTabBarItem>> items) {
    for (auto& old : items_) old->removeFromSuperview();
    items_ = std::move(items);
    std::weak_ptr<WexTabBar> weakBar = std::static_pointer_cast<WexTabBar>(shared_from_this());
    for (auto& item : items_) {
        addSubview(item);
        std::weak_ptr<WexTabBarItem> weakItem = item;
        // The captures are weak, so an item's own handler keeps neither the bar nor the item
        // alive.
        item->addAction(platform::ControlEvent::TouchDown, [weakBar, weakItem](const auto&) {
            auto bar = weakBar.lock();
            auto touched = weakItem.lock();
            if (bar && touched) bar->tabBarItemWasSelected(touched);
        });
    }
    setNeedsLayout();
}

long WexTabBar::indexOfItem(const std::shared_ptr<WexTabBarItem>& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : long(it - items_.begin());
}

void WexTabBar::setSelectedItem(const std::shared_ptr<WexTabBarItem>& item) {
    auto current = selectedItem_.lock();
    if (!item || item == current) return;
    // The label shows only under the home item; an item not in the bar gets -1 and hides it.
    centerLabel_->setHidden(indexOfItem(item) != long(kHomeIndex));
    if (current) current->setSelected(false);
    selectedItem_ = item;
    item->setSelected(true);
}

void WexTabBar::setItemWidth(double width) {
    if (width > 0) itemWidth_ = width;
}

void WexTabBar::setContentEdgeInsets(platform::EdgeInsets insets) {
    contentEdgeInsets_ = insets;
    setNeedsLayout();
}

double WexTabBar::minimumContentHeight() const {
    double minimum = frame().height();
    for (const auto& item : items_)
        if (item->itemHeight() > 0 && item->itemHeight() < minimum) minimum = item->itemHeight();
    return minimum;
}

void WexTabBar::tabBarItemWasSelected(const std::shared_ptr<WexTabBarItem>& item) {
    long index = indexOfItem(item);
    auto delegate = delegate_.lock();
    // The home item is never asked about: a touch on it always goes on (a
    // second touch on it starts or stops listening).
    if (delegate && index != long(kHomeIndex) && !delegate->shouldSelectItemAtIndex(*this, index)) return;
    setSelectedItem(item);
    // The index is read again from the selected item after setSelectedItem, which ignores a null
    // or already selected item.
    if (delegate) delegate->didSelectItemAtIndex(*this, indexOfItem(selectedItem()));
}

void WexTabBar::layoutSubviews() {
    double width = bounds().width();
    backgroundView_->setFrame(Rect(0, kRaisedTop, width, kStripHeight));
    // Each layout puts the width back to 55, so a width set from outside lasts only until the next
    // layout.
    setItemWidth(kDefaultItemWidth);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        if (i == kHomeIndex) {
            // Home sits at a fixed frame from the bar's top, 74 wide and centred in 320 (123 + 37
            // = 160). It carries the centre label, whose frame at x -5 and 84 wide centres it
            // under the item.
            item->setFrame(Rect(123, 0, 74, 65.5));
            if (centerLabel_->superview() != item) item->addSubview(centerLabel_);
            continue;
        }
        // Two items sit left of home and two right: i = 0 and 1 give x 0 and 55, and i = 3 and 4
        // give 210 and 265, ending at 320.
        double x = i < kHomeIndex ? itemWidth_ * double(i) : itemWidth_ * double(i - 3) + 210;
        item->setFrame(Rect(x, kRaisedTop, itemWidth_, kStripHeight - contentEdgeInsets_.bottom));
    }
}
