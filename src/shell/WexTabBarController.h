#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "player/VelmoFloatView.h"
#include "shell/FavoriteUploadQueue.h"
#include "kit/ShellServices.h"
#include "shell/AreaWiring.h"
#include "kit/TabShellDelegates.h"
#include "shell/WexTabBar.h"

// The root screen: the five tab screens over the custom tab bar. Beyond
// switching tabs it opens the song screen whenever a list asks, hosts the
// floating now-playing disc, hands remote-control events to the player,
// shows the unread dot on the message tab, hides and shows the tab bar for
// the screens that ask, and drains the queue of liked and unliked songs.
class WexTabBarController : public platform::ViewController,
                            public WexTabBarDelegate,
                            public MainViewDelegate,
                            public MsgCenterViewDelegate,
                            public VLHallDelegate {
public:
    static constexpr const char* kShowMusicPlayerNotification = "kNotificationShowMusicPlayer";
    static constexpr const char* kShowFloatViewNotification = "show_floatview";
    static constexpr const char* kUploadFavoriteNotification = "upload_favorite";
    static constexpr const char* kFloatViewYKey = "floatviewy";
    static constexpr std::size_t kHomeIndex = 2;
    static constexpr std::size_t kMessageIndex = 3;
    static constexpr double kTabBarAnimationSeconds = 0.24;
    // The bar's height until it has one of its own.
    static constexpr double kDefaultTabBarHeight = 66;
    // Tags the items carry so the driver and scripts can find them.
    static constexpr int kItemTagBase = 9100;

    explicit WexTabBarController(ShellServices services = AreaWiring::shellServices());
    ~WexTabBarController() override;

    const std::vector<std::shared_ptr<platform::ViewController>>& viewControllers() const { return screens_; }
    // Keeps the list and gives the bar one item per screen, titled with the screen's title.
    void setViewControllers(std::vector<std::shared_ptr<platform::ViewController>> screens);
    std::size_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<platform::ViewController> selectedViewController() const;
    // The index of the screen, or of its navigation controller; -1 when neither is a tab.
    long indexForViewController(const std::shared_ptr<platform::ViewController>& screen) const;

    std::shared_ptr<WexTabBar> tabBar();
    std::shared_ptr<platform::View> contentView();
    std::shared_ptr<VelmoFloatView> floatView();
    const std::shared_ptr<platform::View>& moreNotifySpot() const { return moreNotifySpot_; }

    bool isTabBarHidden() const { return tabBarHidden_; }
    void setTabBarHidden(bool hidden, bool animated, std::function<void()> completion = nullptr);
    void hiddenTabBar(bool hidden, std::function<void()> completion) override;

    void showHallShareMenu(const std::string& md5sum, const std::string& title, const std::string& artist,
                           std::weak_ptr<platform::Object> delegate) override;

    void setTabSearchDelegate(std::weak_ptr<TabSearchDelegate> d) { tabSearchDelegate_ = std::move(d); }

    void updateNotifySpot();
    void uploadFavorite() { favorites_.uploadFavorite(); }
    bool isUploadingFavorite() const { return favorites_.isUploadingFavorite(); }
    void remoteControlReceivedWithEvent(platform::RemoteControlEvent event);

    // WexTabBarDelegate
    bool shouldSelectItemAtIndex(WexTabBar& bar, long index) override;
    void didSelectItemAtIndex(WexTabBar& bar, long index) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    const ShellServices& services() const { return services_; }

private:
    void handleArtistNotifyMessage(const platform::Notification& note);
    void showFloatView(const platform::Notification& note);
    void handlePanGesture(platform::GestureRecognizer& pan);
    void handleTapGesture();
    bool playerHasTrack() const;
    void layoutTabBar(bool hidden);

    ShellServices services_;
    std::vector<std::shared_ptr<platform::ViewController>> screens_;
    std::size_t selectedIndex_ = 0;
    std::weak_ptr<platform::ViewController> shown_;
    std::shared_ptr<WexTabBar> tabBar_;
    std::shared_ptr<platform::View> contentView_;
    std::shared_ptr<VelmoFloatView> floatView_;
    std::shared_ptr<platform::View> moreNotifySpot_;
    bool tabBarHidden_ = false;
    std::weak_ptr<TabSearchDelegate> tabSearchDelegate_;
    FavoriteUploadQueue favorites_;
    std::vector<std::shared_ptr<platform::ObserverToken>> observers_;
    std::shared_ptr<platform::RemoteControlCenter::Registration> remoteControl_;
};
