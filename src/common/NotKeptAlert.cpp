#include "common/NotKeptAlert.h"

#include "common/HttpUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Window.h"

void NotKeptAlert::history(const std::shared_ptr<platform::View>& view) {
    // The screen that ran the recognition is seldom the one in front: the
    // song screen opens over it at once, or another tab shows. The message
    // goes on the window, in front of every screen.
    std::shared_ptr<platform::View> front = view ? view->window() : nullptr;
    if (!front) front = platform::Window::keyWindow();
    HttpUtils::ShowAlertWithText(platform::Localization::shared().string(kHistoryKey), front ? front : view);
}

void NotKeptAlert::change(const std::shared_ptr<platform::View>& view) {
    HttpUtils::ShowAlertWithText(platform::Localization::shared().string(kChangeKey), view);
}

platform::Error NotKeptAlert::changeError() {
    return {kErrorDomain, 0, platform::Localization::shared().string(kChangeKey)};
}

platform::Error NotKeptAlert::signInError() {
    return {kErrorDomain, 0, platform::Localization::shared().string(kSignInKey)};
}
