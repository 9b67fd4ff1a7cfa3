#pragma once

#include <memory>
#include <string>

#include "account/PersonalHeaderView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "kit/BaseViewController.h"
#include "services/UserInfoNotification.h"

// The Personal tab: the signed-in user's header (photo, nickname, counts
// with a new-follower dot, signature), a settings button with a news dot,
// and rows to the own tasks and shares and the library screens.
class VLPersonalViewController : public BaseViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static constexpr const char* kPageName = "personalPage";
    static constexpr const char* kNotifyFanFormat = "notify_fan_%@";
    static constexpr const char* kUpdateUserInfo = kNotificationUpdateUserInfo;
    static constexpr const char* kUpdateUserSubInfo = "kNotificationUpdateUserSubInfo";
    static constexpr const char* kCheckAppVersion = "check_app_version";
    static constexpr const char* kCheckNews = "check_news";
    static constexpr int kSettingsButtonTag = 6101;

    // The user-defaults key of the new-follower flag of a user.
    static std::string notifyFanKey(const std::string& uid);
    // The login gate shows the first time in a run the page shows nobody, and
    // after each sign-out; tests start a fresh run.
    static void resetLoginOfferForTesting();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void loadUserInfo();
    void refreshUserInfo();
    void cleanUpUserInfo();
    void onMsgUpdate();
    void photoImageViewClick();
    void goToSettingsViewController();
    void goToMyFollowersViewController();
    void goToMyFollowedsViewController();

    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<PersonalHeaderView>& header() const { return header_; }
    const std::shared_ptr<platform::ImageView>& background() const { return background_; }
    const std::shared_ptr<platform::Button>& settingsButton() const { return settingsButton_; }
    const std::shared_ptr<platform::ImageView>& newsDot() const { return newsDot_; }

    int numberOfSections(platform::TableView&) override { return 2; }
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 50.0; }
    std::optional<double> heightForHeader(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int section) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    void scrollViewDidScroll(platform::ScrollView&) override;

private:
    std::shared_ptr<VLPersonalViewController> self();

    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<PersonalHeaderView> header_;
    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::Button> settingsButton_;
    std::shared_ptr<platform::ImageView> newsDot_;
    std::shared_ptr<platform::ObserverToken> observers_[5];
    // A user was shown, or signed in as the page was left, since the gate was
    // last offered: nobody shown now means a sign-out, which ends on the gate
    // as the first start does.
    bool shownSignedIn_ = false;
    // The gate waits for the page to be on screen: shown while the screen
    // above it is still leaving, the two would slide across each other.
    bool offerLoginWhenShown_ = false;
};
