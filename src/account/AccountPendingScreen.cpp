#include "account/AccountPendingScreen.h"

AccountPendingScreen::AccountPendingScreen(std::string screenName, std::string subject)
    : screenName_(std::move(screenName)), subject_(std::move(subject)) {
    setTitle(screenName_);
}

std::shared_ptr<AccountPendingScreen> AccountPendingScreen::create(std::string screenName, std::string subject) {
    return std::make_shared<AccountPendingScreen>(std::move(screenName), std::move(subject));
}

void AccountPendingScreen::loadView() {
    PlaceholderViewController::loadView();
    // Unlike a tab's placeholder this one is pushed: it can go back.
    if (backButton()) backButton()->setHidden(false);
}
