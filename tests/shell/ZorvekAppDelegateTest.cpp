/*
 * Drives the app delegate's launch against the fixture's recording seams and its logged HTTP
 * server, then checks what the launch leaves behind. Each test arranges server behaviour or
 * database rows, calls launch(), and reads back three things: the seam calls recorded in calls and
 * recorderUuid, the shared singletons (user defaults, sharing, analytics, audio session,
 * notification centre), and the requests the server logged. Singletons outlive a launch. A test
 * that launches twice must therefore drop the delegate and reset the database, config and defaults
 * in between.
 */
#include <algorithm>

#include "account/VLMsgCenterViewController.h"
#include "account/VLPersonalViewController.h"
#include "hall/VLHallViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "kit/BaseNavigationViewController.h"
#include "shell/ShellTestSupport.h"
#include "support/AnswersHandled.h"
#include "support/app/PlaceholderViewController.h"

using shelltest::ShellTest;

namespace {
// Path the launch posts queued usage statistics to; tests hold, fail, count or read requests by
// this exact path.
constexpr const char* kStatisticPath = "/apptest/v1.php/usefunctionstatistic/function_save";
// Configuration fetch path; the order test expects the launch to request it.
constexpr const char* kConfigPath = "/apptest/v2.php/conf/get";
}  // namespace

// Adds nothing of its own: services, delegate, server, calls, recorderUuid and the pump helpers
// all come from ShellTest.
class ZorvekAppDelegateTest : public ShellTest {};

// Each seam looks at the world when it is called: what earlier steps must
// have done is done, what later steps do is not yet.
TEST_F(ZorvekAppDelegateTest, LaunchRunsItsStepsInOrder) {
    auto& defaults = platform::UserDefaults::standard();
    // A stored value of 7 must reach the analytics report policy, and the launch must then reset
    // this key to 0; both are checked after launch().
    defaults.setObject("kAutoSearchNotification", 7);
    std::vector<std::string> networksAtNewsCheck;
    // These start true so that a seam that never runs leaves its check failing rather than passing
    // by default.
    bool configAtNewsCheck = false, audioAtNewsCheck = false, windowBeforeDigest = true;
    bool idBeforeRecorder = true;
    services.checkNews = [&](bool force) {
        calls.push_back(force ? "checkNews(YES)" : "checkNews(NO)");
        // Only the forced first check samples the world; the unforced one is expected last, after
        // every other step.
        if (!force) return;
        for (const auto& c : platform::SharingService::shared().connections()) networksAtNewsCheck.push_back(c.network);
        // Config, analytics start and sharing registration must all be finished before the first
        // news check.
        configAtNewsCheck = VLConfig::currentConfig() != nullptr && platform::AnalyticsService::shared().started() &&
                            platform::SharingService::shared().isRegistered();
        auto& session = platform::AudioSession::sharedInstance();
        audioAtNewsCheck = session.category() == platform::AudioSession::Category::PlayAndRecord &&
                           session.options().mixWithOthers && session.speakerOverride() && session.isActive();
        // The device identifier is made later in the launch.
        idBeforeRecorder = defaults.hasKey("uuid_md5sum");
    };
    // The recorder must get the identifier already stored under uuid_md5sum, and before any window
    // exists.
    services.setRecorderUuid = [&](const std::string& uuid) {
        calls.push_back("setRecorderUuid");
        recorderUuid = uuid;
        EXPECT_EQ(defaults.stringForKey("uuid_md5sum"), uuid);
        EXPECT_EQ(delegate->window(), nullptr);
    };
    // Expected false: the digest is enabled before the window is made.
    services.enableStreamDigest = [&] {
        calls.push_back("enableStreamDigest");
        windowBeforeDigest = delegate->window() != nullptr;
    };

    launch();

    // checkVersion and startNoticePoller are not set here, so they are recorded by the fixture's
    // own seams; exactly one unforced news check ends the list.
    EXPECT_EQ(calls, (std::vector<std::string>{"checkNews(YES)", "checkVersion", "startNoticePoller", "setRecorderUuid",
                                               "enableStreamDigest", "checkNews(NO)"}));
    // All nine networks are connected, in this order, before the forced news check runs.
    EXPECT_EQ(networksAtNewsCheck,
              (std::vector<std::string>{"SinaWeibo", "TencentWeibo", "Renren", "WeChat", "QQ", "QZone", "Facebook",
                                        "Twitter", "Instagram"}));
    EXPECT_TRUE(configAtNewsCheck);
    EXPECT_TRUE(audioAtNewsCheck);
    EXPECT_FALSE(idBeforeRecorder);
    EXPECT_FALSE(windowBeforeDigest);
    EXPECT_EQ(platform::AnalyticsService::shared().reportPolicy(), 7);
    EXPECT_EQ(platform::AnalyticsService::shared().channel(), "AppStore");
    // The -1 default makes a removed key fail this check; the launch must store 0.
    EXPECT_EQ(defaults.integerForKey("kAutoSearchNotification", -1), 0);
    EXPECT_TRUE(server.waitForRequests(kConfigPath));
}

// The sharing connection registers setting names only; the test checks the three names on one
// network.
TEST_F(ZorvekAppDelegateTest, SharingKeysAreNotKeptByTheStandIn) {
    launch();
    auto connections = platform::SharingService::shared().connections();
    auto sina = std::find_if(connections.begin(), connections.end(), [](auto& c) { return c.network == "SinaWeibo"; });
    ASSERT_NE(sina, connections.end());
    EXPECT_EQ(sina->settingNames, (std::vector<std::string>{"appKey", "appSecret", "redirectUri"}));
}

TEST_F(ZorvekAppDelegateTest, FirstLaunchMakesTheDeviceIdentifierLaterLaunchesKeepIt) {
    launch();
    auto& defaults = platform::UserDefaults::standard();
    std::string id = defaults.stringForKey("uuid_md5sum");
    // The identifier is 32 lowercase hex digits, and the recorder got the same text.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(recorderUuid, id);

    // The next launch of the same installation.
    delegate.reset();
    // Relaunch of the same installation: close the database, clear the cached config and reread
    // stored defaults, so only persisted state carries over.
    VelmoDatabase::closeForRelaunch();
    VLConfig::resetForTesting();
    defaults.reload();
    recorderUuid.clear();
    launch();
    EXPECT_EQ(defaults.stringForKey("uuid_md5sum"), id);
    EXPECT_EQ(recorderUuid, id);
}

TEST_F(ZorvekAppDelegateTest, StatisticsUploadRemovesOnlyTheEventsItSent) {
    ASSERT_TRUE(VelmoDatabase::addUserStatistic("1", std::string("md5a")));
    // Second event has no param, yet the upload must still send a param key for it.
    ASSERT_TRUE(VelmoDatabase::addUserStatistic("2", std::nullopt));
    // The request is held so a third event can be queued while the upload is in flight.
    server.hold(kStatisticPath);
    launch();
    ASSERT_TRUE(server.waitUntilHeld(kStatisticPath));
    // Queued while the request is under way: it must survive.
    ASSERT_TRUE(VelmoDatabase::addUserStatistic("3", std::string("md5c")));
    server.release(kStatisticPath);
    // One row left proves only the sent rows were deleted: deleting all would leave 0, deleting
    // none would leave 3.
    ASSERT_TRUE(pumpUntil([] { return VelmoDatabase::getUserStatistic().size() == 1; }));
    EXPECT_EQ(VelmoDatabase::getUserStatistic().front()->method, "3");

    auto sent = server.statisticEvents();
    // Two events sent even though three were queued by the time the request was released.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["method"], "1");
    EXPECT_EQ(sent[0]["param"], "md5a");
    EXPECT_EQ(sent[1]["method"], "2");
    for (const auto& event : sent)
        for (const char* key : {"uuid", "uid", "param", "method", "use_time"}) EXPECT_TRUE(event.contains(key)) << key;
    auto request = server.firstRequestTo(kStatisticPath);
    EXPECT_EQ(request.method, "POST");
}

TEST_F(ZorvekAppDelegateTest, FailedStatisticsUploadKeepsTheQueue) {
    ASSERT_TRUE(VelmoDatabase::addUserStatistic("1", std::string("md5a")));
    // The connection is dropped, so the upload fails and must keep its rows.
    server.fail(kStatisticPath, standin::Failure::Drop);
    launch();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kStatisticPath); }));
    // An extra half second after the failure is handled gives any late deletion time to show.
    pumpUntil([] { return false; }, 0.5);
    EXPECT_EQ(VelmoDatabase::getUserStatistic().size(), 1u);
}

TEST_F(ZorvekAppDelegateTest, EmptyStatisticsQueueSendsNothing) {
    launch();
    // The configuration request goes out just before the statistics would.
    ASSERT_TRUE(server.waitForRequests(kConfigPath));
    // A short wait after the config request leaves room for a statistics request that must not
    // come.
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.requestCount(kStatisticPath), 0u);
}

TEST_F(ZorvekAppDelegateTest, ShellHasFiveTabsWithHomeSelected) {
    launch();
    // Root is a navigation controller with a hidden bar whose first screen is the tab shell, and
    // VLController must point at the same root.
    auto root = std::dynamic_pointer_cast<BaseNavigationViewController>(delegate->window()->rootViewController());
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isNavigationBarHidden());
    EXPECT_EQ(root->viewControllers().front(), shell());
    EXPECT_EQ(VLController::sharedInstance().rootNavigationController(), root);

    const auto& tabs = shell()->viewControllers();
    ASSERT_EQ(tabs.size(), 5u);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto nav = std::dynamic_pointer_cast<BaseNavigationViewController>(tabs[i]);
        // Index 2 is the centre home tab: a bare placeholder with no navigation wrapper and an
        // empty title.
        if (i == 2) {
            EXPECT_FALSE(nav) << "the home tab is not wrapped";
            EXPECT_TRUE(std::dynamic_pointer_cast<HomePlaceholderViewController>(tabs[i]));
        } else {
            ASSERT_TRUE(nav) << i;
            EXPECT_TRUE(nav->isNavigationBarHidden());
        }
        titles.push_back(item(i)->title());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Hall", "Charts", "", "Messages", "Me"}));
    // The home tab is selected at launch, its view is visible and the centre label is shown.
    EXPECT_EQ(shell()->selectedIndex(), 2u);
    EXPECT_EQ(shell()->tabBar()->selectedItem(), item(2));
    EXPECT_TRUE(tabs[2]->isVisible());
    EXPECT_FALSE(shell()->tabBar()->centerLabel()->isHidden());

    // Image names are the base plus 2 when selected and 1 when not, e.g. tab_home2 and tab_home1
    // for the centre tab.
    const char* bases[] = {"tab_explore", "tab_rank", "tab_home", "tab_news", "tab_personal"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(item(i)->selectedImage()->name(), std::string(bases[i]) + "2");
        EXPECT_EQ(item(i)->unselectedImage()->name(), std::string(bases[i]) + "1");
        EXPECT_EQ(item(i)->isSelected(), i == 2);
    }

    // The delegates the start-up wires.
    auto home = std::dynamic_pointer_cast<HomePlaceholderViewController>(tabs[2]);
    // The home placeholder and the message centre both report the tab shell as their delegate.
    EXPECT_EQ(std::dynamic_pointer_cast<WexTabBarController>(home->mainViewDelegate()), shell());
    // The hall screen keeps its delegate to itself; the tab holds it.
    EXPECT_TRUE(std::dynamic_pointer_cast<VLHallViewController>(
        std::dynamic_pointer_cast<BaseNavigationViewController>(tabs[0])->viewControllers().front()));
    auto messages = std::dynamic_pointer_cast<VLMsgCenterViewController>(
        std::dynamic_pointer_cast<BaseNavigationViewController>(tabs[3])->viewControllers().front());
    ASSERT_TRUE(messages);
    EXPECT_EQ(std::dynamic_pointer_cast<WexTabBarController>(messages->delegate()), shell());
    EXPECT_TRUE(std::dynamic_pointer_cast<VLPersonalViewController>(
        std::dynamic_pointer_cast<BaseNavigationViewController>(tabs[4])->viewControllers().front()));
}

// Uses its own delegate without launch(); each transition posts exactly one notification,
// enter_back or enter_foreign.
TEST_F(ZorvekAppDelegateTest, BackgroundAndForegroundPostOneNotificationEach) {
    int back = 0, front = 0;
    auto& centre = platform::NotificationCenter::defaultCenter();
    auto t1 = centre.addObserver("enter_back", [&](const auto&) { ++back; });
    auto t2 = centre.addObserver("enter_foreign", [&](const auto&) { ++front; });
    ZorvekAppDelegate app(services);
    app.applicationDidEnterBackground();
    app.applicationWillEnterForeground();
    EXPECT_EQ(back, 1);
    EXPECT_EQ(front, 1);
}

TEST_F(ZorvekAppDelegateTest, OpenedUrlsGoToTheSharingService) {
    launch();
    platform::SharingService::shared().setUrlScheme("WeChat", "wx0000000000000000");
    // Both entry points hand the URL to the sharing service, which records it whether or not it is
    // handled: the second returns false yet is still recorded with its source application.
    EXPECT_TRUE(delegate->handleOpenURL("wx0000000000000000://oauth?code=1"));
    EXPECT_FALSE(delegate->openURL("other://x", std::string("com.example.other")));
    auto opened = platform::SharingService::shared().openedUrls();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].sourceApplication, "com.example.other");
}
