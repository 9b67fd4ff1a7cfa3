#include "support/app/PlaceholderViewController.h"

#include "platform/foundation/Device.h"
#include "kit/ShellColors.h"

using platform::Rect;

void PlaceholderViewController::loadView() {
    BaseViewController::loadView();
    // A tab's first screen has nowhere to go back to.
    hideBackButton();
    double width = platform::Device::screenWidth();
    double height = platform::Device::screenHeight();
    // A 60-point band with 20-point margins each side, centred vertically: on a 375 by 667 screen
    // it is Rect(20, 303.5, 335, 60).
    note_ = std::make_shared<platform::Label>(Rect(20, (height - 60) / 2, width - 40, 60));
    note_->setTextAlignment(platform::TextAlignment::Center);
    note_->setNumberOfLines(0);
    note_->setFont(platform::Font::system(15));
    note_->setTextColor(rgb(138, 138, 138));
    note_->setText(noteText());
    note_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleTopMargin |
                               platform::Autoresizing::FlexibleBottomMargin);
    view()->addSubview(note_);
    bringNavBarToFront();
}

void PlaceholderViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    setTVTitle(title());
}

std::string PlaceholderViewController::noteText() const { return "This screen is on its way."; }

void HomePlaceholderViewController::loadView() {
    PlaceholderViewController::loadView();
    // The listening screen has no bar of its own.
    navBar()->setHidden(true);
}

std::string HomePlaceholderViewController::noteText() const { return "Listening arrives here soon."; }
