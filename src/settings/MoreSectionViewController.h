/*
 * Declares the settings screen controller, which serves as its own list data source, list delegate
 * and sleep-panel delegate. It also declares the constants other code shares with it: the
 * analytics page name, the auto-search defaults key, notification names, server paths and the tags
 * set on the row controls. Private members hold the views built in loadView, the observer tokens,
 * the newest alert and the controls of the sleep row.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/VelmoPageControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "settings/SleepModeView.h"
#include "settings/TopViewCell.h"
#include "kit/BaseViewController.h"

// The settings screen: a band of service banners over a list of four
// sections: automatic listening on Wi-Fi only and the sleep timer; help and
// cache clearing; rating, version check, feedback and about; logout. A new
// screen is made for every visit; each shows and controls the process's one
// sleep countdown.
class MoreSectionViewController : public BaseViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public SleepViewDelegate {
public:
    // The name passed to beginPage and endPage as the screen appears and disappears.
    static constexpr const char* kPageName = "MorePage";
    // The defaults entry counts as on only when it holds the string "on". If the entry is missing
    // when the switch row is first built, "on" is written to it.
    static constexpr const char* kAutoSearchKey = "WiFi_auto_search";
    // When this notification is posted, the screen shows the version dot.
    static constexpr const char* kCheckAppVersionNotification = "check_app_version";
    static constexpr const char* kShowMusicPlayerNotification = "kNotificationShowMusicPlayer";
    static constexpr const char* kBannerPath = "apptest/v1.php/banner/get";
    static constexpr const char* kVersionPath = "zorvekData/iphone/getVersion.php";
    static constexpr const char* kBannerSource = "src_more_banner";
    // This one height is shared by the band, its background image, the banner scroll view and the
    // list's blank header. If they differed, rows would show behind the band or a gap would open
    // under it.
    static constexpr double kBannerHeight = 75;
    static constexpr double kSleepPanelSeconds = 0.3;
    // These tags are set on the logout button, the auto-search switch, the sleep switch and the
    // sleep label when their cells are created.
    static constexpr int kLogoutButtonTag = 7921;
    static constexpr int kAutoSearchSwitchTag = 7922;
    static constexpr int kSleepSwitchTag = 7923;
    static constexpr int kSleepLabelTag = 7924;

    // Pushes a new settings screen through the navigation singleton (the
    // personal page's settings button).
    static void goToSettings();

    // The destructor is defaulted in the source file.
    ~MoreSectionViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- data and banners
    void initData();
    void loadBannerData();
    void parseBannerDataAndRefreshBannerSV(const std::string& bytes);
    void topCellTapGesture();
    // --- switches
    void autoSearchValueChanged(platform::Switch& sender);
    void sleepModeValueChanged(platform::Switch& sender);
    // --- rows
    void clearCache();
    void praiseApplication();
    void checkVersion();
    void showUpdateAlertDialog(bool newer);
    void checkExitLogin();
    void exitLogin();
    void updateNotifyVersion();
    // --- sleep timer
    void showSleepView();
    void hideSleepView();
    void sleepCoverTapAction();
    // The sleep panel calls these through SleepViewDelegate.
    void doSleepWithStartTime(int seconds) override;
    void cancelSleep() override;
    // The switch and the label as the process's countdown stands.
    void showSleepCountdown();

    // The store addresses the screen opens.
    static std::string reviewPageAddress();
    static std::string productPageAddress();
    // "mm:ss" of a number of seconds.
    static std::string countdownText(int seconds);

    // --- state, for tests and scripts
    const std::vector<std::vector<std::string>>& titleArr() const { return titleArr_; }
    const nlohmann::json& bannerArr() const { return bannerArr_; }
    const std::vector<std::shared_ptr<TopViewCell>>& topViewArr() const { return topViewArr_; }
    const std::shared_ptr<platform::ScrollView>& bannerSv() const { return bannerSv_; }
    const std::shared_ptr<VelmoPageControl>& bannerPc() const { return bannerPc_; }
    const std::shared_ptr<platform::View>& topView() const { return topView_; }
    const std::shared_ptr<platform::TableView>& moreTbv() const { return moreTbv_; }
    const std::shared_ptr<platform::View>& versionNotifySpot() const { return versionNotifySpot_; }
    const std::shared_ptr<platform::Switch>& sleepSwitch() const { return sleepSwh_; }
    const std::shared_ptr<platform::Label>& sleepTimeLbl() const { return sleepTimeLbl_; }
    const std::shared_ptr<SleepModeView>& sleepView() const { return sleepView_; }
    const std::shared_ptr<platform::View>& coverView() const { return coverView_; }
    // Both read the process-wide countdown, not state held by the screen.
    int sleepTime() const;
    bool isCountingDown() const;
    // The dialog shown last (tests).
    const std::shared_ptr<platform::AlertView>& lastAlert() const { return lastAlert_; }

    // TableViewDataSource
    int numberOfSections(platform::TableView&) override;
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
    // TableViewDelegate
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 44; }
    std::optional<double> heightForHeader(platform::TableView&, int section) override;
    std::optional<double> heightForFooter(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForFooter(platform::TableView&, int section) override;
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;
    void scrollViewDidScroll(platform::ScrollView&) override;

private:
    // Needs the controller to already be owned by a shared_ptr.
    std::shared_ptr<MoreSectionViewController> self();
    std::shared_ptr<platform::TableViewCell> arrowCell(platform::TableView& table, platform::IndexPath path);
    std::shared_ptr<platform::TableViewCell> autoSearchCell(platform::TableView& table);
    std::shared_ptr<platform::TableViewCell> sleepCell(platform::TableView& table);
    std::shared_ptr<platform::TableViewCell> logoutCell(platform::TableView& table);
    // Expects a MoreTableViewCell, the type arrowCell makes.
    void placeVersionDot(platform::TableViewCell& cell);
    void showAlert(const std::string& title, const std::string& message, const std::string& cancel,
                   std::vector<std::string> others, std::function<void(int index)> onClick);
    // Takes a localization key, not display text.
    void toast(const std::string& key, std::function<void()> done = nullptr);
    void closeScreen();
    void removeSleepPanel();
    void tearDownCover();

    // Titles by section and then row; initData fixes the indices used by the list methods.
    std::vector<std::vector<std::string>> titleArr_;
    // Starts as an empty JSON array.
    nlohmann::json bannerArr_ = nlohmann::json::array();
    std::vector<std::shared_ptr<TopViewCell>> topViewArr_;
    std::shared_ptr<platform::ScrollView> bannerSv_;
    std::shared_ptr<VelmoPageControl> bannerPc_;
    std::shared_ptr<platform::View> topView_;
    std::shared_ptr<platform::View> contentView_;
    std::shared_ptr<platform::TableView> moreTbv_;
    // A single dot view that moves into whichever cell is showing the version row.
    std::shared_ptr<platform::View> versionNotifySpot_;
    std::shared_ptr<platform::ObserverToken> versionObserver_;
    std::shared_ptr<platform::ObserverToken> offsetObserver_;
    // Replaced by each showAlert call.
    std::shared_ptr<platform::AlertView> lastAlert_;

    // The switch and label in the sleep row created most recently; null before that row exists.
    std::shared_ptr<platform::Switch> sleepSwh_;
    std::shared_ptr<platform::Label> sleepTimeLbl_;
    std::shared_ptr<platform::ObserverToken> sleepObserver_;
    std::shared_ptr<SleepModeView> sleepView_;
    std::shared_ptr<platform::View> coverView_;
    std::shared_ptr<platform::TapGestureRecognizer> sleepGesture_;
};
