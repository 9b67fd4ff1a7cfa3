#include "common/NotKeptAlert.h"

#include "common/HttpUtils.h"
#include "platform/foundation/Localization.h"

void NotKeptAlert::history(const std::shared_ptr<platform::View>& view) {
    HttpUtils::ShowAlertWithText(platform::Localization::shared().string(kHistoryKey), view);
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
