/*
 * Builds the sort chooser, a bordered view that clips its children. addSubViews stacks two 120×45
 * buttons, time at y 0 and popularity at y 45. Each button has a 16-point icon and a label, and a
 * divider is drawn between them. The selector setters attach tap actions to those buttons, so they
 * work only after addSubViews has made them.
 */
#include "hall/SortView.h"

#include "platform/ui/ImageView.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

// One chooser button with a plain and a highlighted background, the icon at x 12 and the label at
// x 37, both centred in the 45-point height.
std::shared_ptr<platform::Button> sortButton(double y, const char* icon, const char* text) {
    auto button = std::make_shared<platform::Button>(Rect(0, y, 120, 45));
    button->setBackgroundImage(platform::Image::named("common_navigation_bg@2x", {120, 45}));
    button->setBackgroundImage(platform::Image::named("common_navigation_bg_gray@2x", {120, 45}),
                               platform::ControlState::Highlighted);
    auto iconView = std::make_shared<platform::ImageView>(Rect(12, 15, 16, 16));
    iconView->setImage(platform::Image::named(icon, {16, 16}));
    button->addSubview(iconView);
    auto label = std::make_shared<platform::Label>(Rect(37, 0, 70, 45), text);
    label->setBackgroundColor(platform::Color::clear());
    label->setTextColor(platform::Color::black());
    label->setFont(platform::Font::system(14));
    button->addSubview(label);
    return button;
}

}  // namespace

SortView::SortView(Rect frame) : View(frame) {
    setBorderWidth(1);
    setBorderColor(rgb(238, 238, 238));
    setClipsToBounds(true);
    // Only the height follows the parent, so the 120-point width stays fixed.
    setAutoresizingMask(platform::Autoresizing::FlexibleHeight);
}

void SortView::addSubViews() {
    timeButton = sortButton(0, "hall_sort_time@2x", "时间排序");
    hotButton = sortButton(45, "hall_sort_hot@2x", "热度排序");
    addSubview(timeButton);
    addSubview(hotButton);
    auto line = std::make_shared<platform::View>(Rect(0, 45, 120, 1));
    line->setBackgroundColor(rgb(238, 238, 238));
    // Added last, so it lies over the top edge of the popularity button.
    addSubview(line);
}

void SortView::setSortByTimeSelector(std::function<void()> action) {
    // Before addSubViews the button is null, and the action is dropped without notice.
    if (timeButton)
        timeButton->addAction(platform::ControlEvent::TouchUpInside,
                              [action](const std::shared_ptr<platform::Control>&) { if (action) action(); });
}

void SortView::setSortByHotSelector(std::function<void()> action) {
    if (hotButton)
        hotButton->addAction(platform::ControlEvent::TouchUpInside,
                             [action](const std::shared_ptr<platform::Control>&) { if (action) action(); });
}
