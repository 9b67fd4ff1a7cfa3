/*
 * Lays the caller's buttons side by side into a dark, rounded strip with thin separators between
 * them, and slides it open leftwards from a point. setButtons works out totalWidth_ and
 * totalHeight_, which showMenu then uses for the frames, so the buttons must be set before the
 * menu is shown.
 */
#include "tasks/VLFloatMenu.h"

#include <algorithm>

#include "kit/ShellColors.h"

using platform::Rect;

std::shared_ptr<VLFloatMenu> VLFloatMenu::initWithButtons(std::vector<std::shared_ptr<platform::Button>> buttons) {
    auto menu = std::make_shared<VLFloatMenu>();
    menu->setButtons(std::move(buttons));
    return menu;
}

VLFloatMenu::VLFloatMenu() {
    setCornerRadius(2);
    setClipsToBounds(true);
    setBackgroundColor(rgb(22, 22, 23, 0.8));
}

void VLFloatMenu::setButtons(std::vector<std::shared_ptr<platform::Button>> buttons) {
    for (auto& old : buttons_) old->removeFromSuperview();
    for (auto& old : separators_) old->removeFromSuperview();
    separators_.clear();
    buttons_ = std::move(buttons);
    totalWidth_ = 0;
    totalHeight_ = 0;
    // The strip is as tall as its tallest button. Each button keeps its own y and height, so
    // shorter buttons are not centred.
    for (const auto& button : buttons_) totalHeight_ = std::max(totalHeight_, button->frame().height());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto& button = buttons_[i];
        Rect f = button->frame();
        button->setFrame(Rect(totalWidth_, f.minY(), f.width(), f.height()));
        addSubview(button);
        totalWidth_ += f.width();
        if (i + 1 < buttons_.size()) {
            // A separator sits at the right edge of every button but the last, inset 10 from top
            // and bottom. For example, buttons 60 and 44 tall give a strip 60 tall and separators
            // 40 tall starting at y 10.
            auto separator = std::make_shared<platform::View>(Rect(totalWidth_, 10, 0.5, totalHeight_ - 20));
            separator->setBackgroundColor(rgb(207, 207, 207));
            addSubview(separator);
            separators_.push_back(separator);
        }
    }
}

void VLFloatMenu::showMenu(const std::shared_ptr<platform::View>& view, platform::Point position) {
    if (!view) return;
    // The menu is moved only when it is not already a subview of view, so showing it again over
    // the same view adds nothing twice.
    if (superview().get() != view.get()) {
        removeFromSuperview();
        view->addSubview(shared_from_this());
    }
    view->bringSubviewToFront(shared_from_this());
    const double top = position.y - totalHeight_ / 2;
    // The menu first gets zero width at the point's x, then animates to full width with its right
    // edge still there. For example, totalWidth_ 120 at x 300 grows from x 300 to a frame from x
    // 180 to 300.
    platform::View::performWithoutAnimation([&] { setFrame(Rect(position.x, top, 0, totalHeight_)); });
    platform::View::animate(kOpenSeconds,
                            [&] { setFrame(Rect(position.x - totalWidth_, top, totalWidth_, totalHeight_)); });
}

void VLFloatMenu::hideMenu() { removeFromSuperview(); }
