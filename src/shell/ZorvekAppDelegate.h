#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Window.h"
#include "kit/ShellServices.h"
#include "shell/AreaWiring.h"

class WexTabBarController;
class MainViewDelegate;
class TabSearchDelegate;

// The home tab's screen and how the shell connects to it.
struct HomeTab {
    std::shared_ptr<platform::ViewController> screen;
    std::weak_ptr<TabSearchDelegate> search;  // told of a touch on the shown home tab
    std::function<void(std::weak_ptr<MainViewDelegate>)> connectShell;
};

// Runs the start-up of the whole system in its fixed order on the main
// thread, and turns background and foreground transitions into
// notifications. It holds the one window and the tab shell.
class ZorvekAppDelegate : public platform::Object {
public:
    static constexpr const char* kEnterBackNotification = "enter_back";
    static constexpr const char* kEnterForeignNotification = "enter_foreign";
    static constexpr const char* kAutoSearchBadgeKey = "kAutoSearchNotification";
    static constexpr int kAnalyticsReportPolicy = 7;
    static constexpr const char* kAnalyticsChannel = "AppStore";
    static constexpr const char* kStatisticPath = "apptest/v1.php/usefunctionstatistic/function_save";
    // The sharing networks, in the order they are connected.
    static constexpr const char* kSharingNetworks[] = {"SinaWeibo", "TencentWeibo", "Renren", "WeChat",  "QQ",
                                                       "QZone",     "Facebook",     "Twitter", "Instagram"};
    // Base names of the tab images, in tab order: "<name>2" selected, "<name>1" not.
    static constexpr const char* kTabImageNames[] = {"tab_explore", "tab_rank", "tab_home", "tab_news",
                                                     "tab_personal"};

    explicit ZorvekAppDelegate(ShellServices services = AreaWiring::shellServices());

    bool didFinishLaunchingWithOptions();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillResignActive() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}
    // URLs other applications open in this one go to the sharing service.
    bool handleOpenURL(const std::string& url);
    bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication);

    const std::shared_ptr<platform::Window>& window() const { return window_; }
    const std::shared_ptr<WexTabBarController>& viewController() const { return viewController_; }

    // The launch's own steps.
    void initializePlat();
    void initAudioSession();
    void uploadUserStatistic();
    void setupViewControllers();
    void customizeTabBarForController(const std::shared_ptr<WexTabBarController>& controller);

    // The device identifier stored under "uuid_md5sum", made on the first launch.
    static std::string setupDeviceIdentifier();

    // The listening screen by default; tests of the shell alone put a stand-in there.
    using HomeTabMaker = std::function<HomeTab()>;
    void setHomeTabMaker(HomeTabMaker maker) { homeTabMaker_ = std::move(maker); }
    static HomeTab makeListeningHomeTab();

private:
    ShellServices services_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<WexTabBarController> viewController_;
    HomeTabMaker homeTabMaker_;
};
