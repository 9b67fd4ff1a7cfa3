/*
 * Starts the application: didFinishLaunchingWithOptions registers sharing and analytics, sets up
 * the audio session, loads configuration, sends stored usage events and starts the shell services,
 * then builds the tab shell and sets it, inside a navigation controller with a hidden bar, as the
 * root of a new window. setupViewControllers makes the five tab screens and wires them back to the
 * shell through weak delegates, and customizeTabBarForController selects home and gives each item
 * its images. Later transitions become notifications, and opened URLs go to the sharing service.
 */
#include "shell/ZorvekAppDelegate.h"

#include <map>

#include <nlohmann/json.hpp>

#include "account/VLMsgCenterViewController.h"
#include "account/VLPersonalViewController.h"
#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/VLPushUtils.h"
#include "config/VLConfig.h"
#include "discovery/VLRankingViewController.h"
#include "hall/VLHallViewController.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/SharingService.h"
#include "screens/home/VLMainViewController.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/VLController.h"
#include "shell/WexTabBarController.h"
#include "storage/VelmoDatabase.h"

namespace {

// Maps each parameter name to the setting stored under its key, giving one network's connection
// parameters; a name given twice keeps the last value.
std::map<std::string, std::string> keys(std::initializer_list<std::pair<const char*, const char*>> names) {
    std::map<std::string, std::string> settings;
    for (const auto& [name, key] : names) settings[name] = AppSettings::value(key);
    return settings;
}

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

ZorvekAppDelegate::ZorvekAppDelegate(ShellServices services) : services_(std::move(services)) {}

bool ZorvekAppDelegate::didFinishLaunchingWithOptions() {
    platform::SharingService::shared().registerApp(AppSettings::sharingAppKey());
    platform::AnalyticsService::shared().start(AppSettings::analyticsAppKey(), kAnalyticsReportPolicy,
                                               kAnalyticsChannel);
    initializePlat();
    initAudioSession();
    VLConfig::loadConfig();
    // The first use of the main database, which opens and migrates it.
    uploadUserStatistic();
    services_.checkNews(true);
    services_.checkVersion();
    services_.startNoticePoller();
    services_.catchUpWithTheService();
    VelmoDatabase::loadOldDB();
    services_.setRecorderUuid(setupDeviceIdentifier());
    services_.enableStreamDigest();

    window_ = std::make_shared<platform::Window>();
    window_->setBackgroundColor(platform::Color::white());
    setupViewControllers();
    // The root wraps the tab shell that setupViewControllers stores in viewController_, so that
    // call must come first.
    auto root = platform::construct<BaseNavigationViewController>(viewController_);
    root->setNavigationBarHidden(true);
    VLController::sharedInstance().setRootNavigationController(root);
    window_->setRootViewController(root);
    window_->makeKeyAndVisible();
    // Likes and unlikes a failed upload left waiting go with each start,
    // not only with the user's next change or sign-in.
    viewController_->uploadFavorite();

    auto& defaults = platform::UserDefaults::standard();
    // The auto-search badge count is reset to zero on every launch and written out at once.
    defaults.setObject(kAutoSearchBadgeKey, 0);
    defaults.synchronize();
    return true;
}

void ZorvekAppDelegate::initializePlat() {
    auto& sharing = platform::SharingService::shared();
    sharing.connect("SinaWeibo", keys({{"appKey", "keys.sinaweibo_app_key"},
                                       {"appSecret", "keys.sinaweibo_app_secret"},
                                       {"redirectUri", "keys.sinaweibo_redirect"}}));
    sharing.connect("TencentWeibo", keys({{"appKey", "keys.tencentweibo_app_key"},
                                          {"appSecret", "keys.tencentweibo_app_secret"},
                                          {"redirectUri", "keys.tencentweibo_redirect"}}));
    sharing.connect("Renren", keys({{"appId", "keys.renren_app_id"},
                                    {"appKey", "keys.renren_app_key"},
                                    {"appSecret", "keys.renren_app_secret"}}));
    sharing.connect("WeChat", keys({{"appId", "keys.wechat_app_id"}}));
    sharing.connect("QQ", keys({{"appId", "keys.qq_app_id"}}));
    // This network's appKey is read from the same setting as the appId of the network before it.
    sharing.connect("QZone", keys({{"appKey", "keys.qq_app_id"}, {"appSecret", "keys.qzone_app_secret"}}));
    sharing.connect("Facebook", keys({{"appKey", "keys.facebook_app_key"}, {"appSecret", "keys.facebook_app_secret"}}));
    sharing.connect("Twitter", keys({{"consumerKey", "keys.twitter_consumer_key"},
                                     {"consumerSecret", "keys.twitter_consumer_secret"},
                                     {"redirectUri", "keys.twitter_redirect"}}));
    sharing.connect("Instagram", keys({{"clientId", "keys.instagram_client_id"},
                                       {"clientSecret", "keys.instagram_client_secret"},
                                       {"redirectUri", "keys.instagram_redirect"}}));
}

void ZorvekAppDelegate::initAudioSession() {
    // Failures are ignored: the session stays as the platform left it.
    auto& session = platform::AudioSession::sharedInstance();
    platform::AudioSession::Options options;
    options.mixWithOthers = true;
    // Play-and-record, mixed with other audio, with output sent to the speaker.
    session.setCategory(platform::AudioSession::Category::PlayAndRecord, options);
    session.overrideOutputToSpeaker(true);
    session.setActive(true);
}

void ZorvekAppDelegate::uploadUserStatistic() {
    auto events = VelmoDatabase::getUserStatistic();
    // No stored events means no request at all.
    if (events.empty()) return;
    nlohmann::json batch = nlohmann::json::array();
    for (const auto& event : events)
        batch.push_back({{"uuid", event->uuid},
                         {"uid", event->uid},
                         {"param", event->param},
                         {"method", event->method},
                         {"use_time", event->time}});
    // A stored text that is not valid UTF-8 must not stop the upload.
    std::string text = batch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Only the events read here are removed: events queued while the
    // request is under way wait for the next launch.
    HttpUtils::doPost(
        AppSettings::webApiUrl(kStatisticPath), {{"data", text}},
        [events](const std::string&) { VelmoDatabase::removeUserStatistic(events); },
        [](const platform::Error&) {});
}

void ZorvekAppDelegate::setupViewControllers() {
    auto hall = std::make_shared<VLHallViewController>();
    hall->setTitle(localized("title_dynamic"));
    auto charts = std::make_shared<VLRankingViewController>();
    charts->setTitle(localized("title_finder"));
    // A maker set through setHomeTabMaker replaces the listening screen; either way home becomes
    // the third tab.
    HomeTab home = homeTabMaker_ ? homeTabMaker_() : makeListeningHomeTab();
    auto personal = std::make_shared<VLPersonalViewController>();
    personal->setTitle(localized("title_mine"));
    auto messages = std::make_shared<VLMsgCenterViewController>();
    messages->setTitle(localized("title_msg"));

    // Each wrapped screen gets its own navigation controller with the bar hidden.
    auto wrap = [](const std::shared_ptr<platform::ViewController>& screen) {
        auto nav = platform::construct<BaseNavigationViewController>(screen);
        nav->setNavigationBarHidden(true);
        return nav;
    };
    auto tabs = std::make_shared<WexTabBarController>(services_);
    // This order is the tab order that kHomeIndex and kTabImageNames count on; the home screen
    // goes in as it is, without a navigation controller.
    tabs->setViewControllers({wrap(hall), wrap(charts), home.screen, wrap(messages), wrap(personal)});

    // The screens hold the shell only weakly while the shell keeps the screens in its list, so no
    // ownership cycle forms.
    messages->setDelegate(std::weak_ptr<MsgCenterViewDelegate>(tabs));
    hall->setDelegate(std::weak_ptr<VLHallDelegate>(tabs));
    tabs->setTabSearchDelegate(home.search);
    // A home tab without a connector never learns of the shell.
    if (home.connectShell) home.connectShell(std::weak_ptr<MainViewDelegate>(tabs));

    viewController_ = tabs;
    // Runs once viewController_ is set, on the items the bar made in setViewControllers.
    customizeTabBarForController(tabs);
}

HomeTab ZorvekAppDelegate::makeListeningHomeTab() {
    auto screen = std::make_shared<VLMainViewController>();
    std::weak_ptr<VLMainViewController> weak = screen;
    // The connector holds the screen weakly, so it never keeps the screen alive and does nothing
    // once the screen is gone.
    return {screen, std::weak_ptr<TabSearchDelegate>(screen), [weak](std::weak_ptr<MainViewDelegate> shell) {
                if (auto home = weak.lock()) home->setMainViewDelegate(std::move(shell));
            }};
}

void ZorvekAppDelegate::customizeTabBarForController(const std::shared_ptr<WexTabBarController>& controller) {
    controller->setSelectedIndex(WexTabBarController::kHomeIndex);
    const auto& items = controller->tabBar()->items();
    // Stops at the shorter of the item list and the name list, so an item beyond the names keeps
    // its own images.
    for (std::size_t i = 0; i < items.size() && i < std::size(kTabImageNames); ++i) {
        std::string base = kTabImageNames[i];
        // Home's images are 50 by 50 and the others 25 by 25: item 2 gets "tab_home2" when
        // selected and "tab_home1" when not.
        platform::Size size = i == WexTabBarController::kHomeIndex ? platform::Size{50, 50} : platform::Size{25, 25};
        items[i]->setBackgroundColor(platform::Color::clear());
        items[i]->setFinishedSelectedImage(platform::Image::named(base + "2", size),
                                           platform::Image::named(base + "1", size));
    }
}

std::string ZorvekAppDelegate::setupDeviceIdentifier() { return VLPushUtils::deviceIdentifier(); }

// Only posts kEnterBackNotification; the observers of that name do the work.
void ZorvekAppDelegate::applicationDidEnterBackground() {
    platform::NotificationCenter::defaultCenter().post(kEnterBackNotification);
}

void ZorvekAppDelegate::applicationWillEnterForeground() {
    platform::NotificationCenter::defaultCenter().post(kEnterForeignNotification);
}

bool ZorvekAppDelegate::handleOpenURL(const std::string& url) {
    return platform::SharingService::shared().handleOpenURL(url);
}

// Like handleOpenURL, but also passes on the opening application when there is one.
bool ZorvekAppDelegate::openURL(const std::string& url, const std::optional<std::string>& sourceApplication) {
    return platform::SharingService::shared().handleOpenURL(url, sourceApplication);
}
