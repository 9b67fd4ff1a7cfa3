#include "tasks/TaskPlaceholderScreen.h"

std::shared_ptr<TaskPlaceholderScreen> TaskPlaceholderScreen::create(std::string screenName, std::string subject) {
    auto screen = std::make_shared<TaskPlaceholderScreen>();
    screen->setTitle(screenName);
    screen->screenName_ = std::move(screenName);
    screen->subject_ = std::move(subject);
    return screen;
}

void TaskPlaceholderScreen::loadView() {
    PlaceholderViewController::loadView();
    // Unlike a tab's placeholder this one is pushed or presented: keep a way back.
    backButton()->setHidden(false);
}
