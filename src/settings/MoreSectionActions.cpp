// The settings screen's row actions: cache clearing, rating, the version
// check and logging out.
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "common/ScreenClosing.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "settings/MoreSectionViewController.h"
#include "settings/SettingsServices.h"
#include "share/ShareSettings.h"
#include "platform/foundation/JsonLimits.h"

namespace {

std::string localized(const std::string& key) { return platform::Localization::shared().string(key); }

}  // namespace

// The itms-apps scheme hands the address to the store app rather than the browser.
std::string MoreSectionViewController::reviewPageAddress() {
    return "itms-apps://" + ShareSettings::storeHost() + "/app/id" + ShareSettings::storeAppId();
}

// This web page is opened by the update alert's download button, and only when canOpenURL accepts
// it.
std::string MoreSectionViewController::productPageAddress() {
    return "https://" + ShareSettings::storeHost() + "/cn/app/" + ShareSettings::storeAppName() + "/id" +
           ShareSettings::storeAppId() + "?mt=8";
}

void MoreSectionViewController::autoSearchValueChanged(platform::Switch& sender) {
    auto& defaults = platform::UserDefaults::standard();
    // Stored as the strings on or off under kAutoSearchKey.
    defaults.setObject(kAutoSearchKey, sender.isOn() ? "on" : "off");
    // In force for this run either way; the user hears that it was not kept.
    if (!defaults.synchronize()) {
        NotKeptAlert::change(view());
        return;
    }
    // Only a change that was written is confirmed, and the toast key follows the switch position.
    toast(sender.isOn() ? "label_auto_search_wifi" : "label_auto_search_3G");
}

void MoreSectionViewController::clearCache() {
    // The alert callback holds only a weak reference, so a screen closed while the alert is up is
    // not kept alive and the callback does nothing.
    std::weak_ptr<MoreSectionViewController> weak = self();
    showAlert(localized("label_confim_clear"), "", localized("btn_cancel"), {localized("btn_ok")},
              [weak](int index) {
                  auto s = weak.lock();
                  // Only index 1, the OK button, clears the cache; Cancel or any other index
                  // leaves it.
                  if (!s || index != 1) return;
                  s->toast("label_had_clear");
                  // The image loader is main-thread only: the clearing is
                  // queued behind the overlay rather than run on a global queue.
                  platform::DispatchQueue::main()->async([] { SettingsServices::shared().clearImageCache(); });
              });
}

void MoreSectionViewController::praiseApplication() { SettingsServices::shared().openURL(reviewPageAddress()); }

void MoreSectionViewController::checkVersion() {
    auto& services = SettingsServices::shared();
    // A newer version already known to the services skips the request and shows the download
    // prompt at once.
    if (services.hasNewVersion()) {
        showUpdateAlertDialog(true);
        return;
    }
    std::weak_ptr<MoreSectionViewController> weak = self();
    std::string address = AppSettings::webApiUrl(kVersionPath);
    platform::DispatchQueue::global()->async([weak, address] {
        HttpUtils::doGet(
            address,
            [weak](const std::string& bytes) {
                auto answer = platform::parseUntrustedJson(bytes);
                // An answer that is not a JSON object, unparsable bytes included, is dropped
                // without any alert.
                if (!answer.is_object()) return;
                std::string versionName = stringForKey(answer, "versionName");
                auto& services = SettingsServices::shared();
                // A result above 0 means the server's versionName is later than the running app's
                // version.
                bool newer = services.compareVersion(versionName, services.appVersion()) > 0;
                if (auto s = weak.lock()) s->showUpdateAlertDialog(newer);
            },
            [weak](const platform::Error& error) {
                if (auto s = weak.lock()) HttpUtils::ShowAlertWithText(error.localizedDescription, s->view());
            });
    });
}

void MoreSectionViewController::showUpdateAlertDialog(bool newer) {
    // With no update, a one-button notice is shown with no callback.
    if (!newer) {
        showAlert("", localized("label_lastest_version"), localized("btn_ok"), {}, nullptr);
        return;
    }
    showAlert("", localized("label_new_version"), localized("btn_cancel"), {localized("btn_download")},
              [](int index) {
                  if (index != 1) return;
                  auto& services = SettingsServices::shared();
                  std::string address = productPageAddress();
                  if (services.canOpenURL(address)) services.openURL(address);
              });
}

void MoreSectionViewController::checkExitLogin() {
    // Logging out needs a signed-in user; without one the user only gets a toast.
    if (!SettingsServices::shared().currentUser()) {
        toast("label_not_login");
        return;
    }
    std::weak_ptr<MoreSectionViewController> weak = self();
    showAlert(localized("label_confim_logout"), "", localized("btn_cancel"), {localized("btn_ok")},
              [weak](int index) {
                  if (auto s = weak.lock(); s && index == 1) s->exitLogin();
              });
}

void MoreSectionViewController::exitLogin() {
    SettingsServices::shared().logOut();
    std::weak_ptr<MoreSectionViewController> weak = self();
    // The screen closes only after the toast ends, and not at all if the screen is already gone.
    toast("label_exit_login", [weak] {
        if (auto s = weak.lock()) s->closeScreen();
    });
}

void MoreSectionViewController::closeScreen() { popOrDismiss(*this); }
