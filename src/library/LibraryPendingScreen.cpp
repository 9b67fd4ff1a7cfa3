/*
 * Builds a screen from two strings given to create: loadView puts the screen name in the title bar
 * and the subject in a centred label.
 */
#include "library/LibraryPendingScreen.h"

#include "platform/foundation/Device.h"

std::shared_ptr<LibraryPendingScreen> LibraryPendingScreen::create(std::string screenName, std::string subject) {
    auto screen = std::make_shared<LibraryPendingScreen>();
    screen->screenName_ = std::move(screenName);
    screen->subject_ = std::move(subject);
    return screen;
}

void LibraryPendingScreen::loadView() {
    BaseViewController::loadView();
    setTVTitle(screenName_);
    double width = platform::Device::screenWidth();
    auto label = std::make_shared<platform::Label>(platform::Rect(20, 200, width - 40, 80));
    // Zero lines lets a long subject wrap within the label.
    label->setNumberOfLines(0);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(subject_);
    view()->addSubview(label);
}
