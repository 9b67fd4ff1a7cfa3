#include "hall/HallPendingScreen.h"

HallPendingScreen::HallPendingScreen(std::string screenName, std::string subject)
    : screenName_(std::move(screenName)), subject_(std::move(subject)) {
    setTitle(screenName_);
}

std::shared_ptr<HallPendingScreen> HallPendingScreen::create(std::string screenName, std::string subject) {
    return std::make_shared<HallPendingScreen>(std::move(screenName), std::move(subject));
}

void HallPendingScreen::loadView() {
    PlaceholderViewController::loadView();
    // Unlike a tab's placeholder this one is pushed or presented: it can go back.
    if (backButton()) backButton()->setHidden(false);
}

std::string HallPendingScreen::noteText() const { return screenName_ + "\n" + subject_; }
