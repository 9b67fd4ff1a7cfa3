/*
 * Assembles and drives the two-button row menu. build makes the mask and both buttons once; show
 * stamps them with the tapped row's tag and opens the menu beside it; close takes the mask and the
 * menu down. build must run before show or close, since both use the members it fills.
 */
#include "tasks/TaskRowMenu.h"

#include "tasks/TaskText.h"
#include "tasks/VLFloatMenu.h"

namespace {

std::shared_ptr<platform::Button> menuButton(const char* key, TaskRowMenu::Action action) {
    // Each button is 75 by 30, with a localized title in white, system font 14, and its action
    // fires on touch up inside.
    auto button = platform::construct<platform::Button>(platform::Rect(0, 0, 75, 30), tasktext::localized(key));
    button->setTitleColor(platform::Color::white());
    button->titleLabel()->setFont(platform::Font::system(14));
    button->addAction(platform::ControlEvent::TouchUpInside, std::move(action));
    return button;
}

}  // namespace

void TaskRowMenu::build(platform::Rect maskFrame, std::function<void()> maskTouched, const char* firstKey,
                        Action first, const char* secondKey, Action second) {
    mask_ = std::make_shared<platform::Button>(maskFrame);
    mask_->addAction(platform::ControlEvent::TouchDown,
                     [maskTouched = std::move(maskTouched)](const std::shared_ptr<platform::Control>&) { maskTouched(); });
    first_ = menuButton(firstKey, std::move(first));
    second_ = menuButton(secondKey, std::move(second));
    menu_ = VLFloatMenu::initWithButtons({first_, second_});
}

void TaskRowMenu::show(const std::shared_ptr<platform::View>& host, const platform::Control& sender) {
    // The actions find their row through their sender's tag, so both buttons are stamped before
    // the menu opens.
    first_->setTag(sender.tag());
    second_->setTag(sender.tag());
    host->addSubview(mask_);
    // The mask is raised above the host's other subviews so that a touch anywhere outside the menu
    // reaches maskTouched.
    host->bringSubviewToFront(mask_);
    platform::Rect f = sender.convertRectTo(sender.bounds(), nullptr);
    // The menu is anchored at the sender's left edge, halfway down its height, in the coordinates
    // convertRectTo gives with no target view.
    menu_->showMenu(host, {f.minX(), f.minY() + f.height() / 2});
}

void TaskRowMenu::close() {
    mask_->removeFromSuperview();
    menu_->hideMenu();
}
