/*
 * Runs the tab shell: one screen per tab in a content view, the WexTabBar beneath it, and a
 * floating now-playing disc above both, each made lazily on first use and stacked by loadView. Bar
 * touches return through shouldSelectItemAtIndex and didSelectItemAtIndex, which lead to
 * setSelectedIndex swapping the child screen. Notifications observed from viewDidLoad present the
 * player, show or hide the disc, upload favourites and refresh the unread dot on the message tab.
 * Media keys reach the player through a remote-control handler, and outside work goes through the
 * ShellServices hooks.
 */
#include "shell/WexTabBarController.h"

#include <cmath>

#include "account/DBMsgTable.h"
#include "account/DBNoticeTable.h"
#include "common/NotKeptAlert.h"
#include "common/ShareUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "kit/ShellColors.h"
#include "storage/SocialDatabase.h"

using platform::Rect;

namespace {
// The notifications after which the unread dot is worked out again.
constexpr const char* kDotNotifications[] = {"check_app_version", "check_news", "update_msg", "update_notice"};
// The fixed x of the disc's centre while it is dragged; only its height follows the finger.
constexpr double kDiscCentreX = 290.5;
// The dragged centre's y is kept between 100 and the screen's height less 75: on a 568-point
// screen, that is 100 to 493.
constexpr double kDiscTopLimit = 100;
constexpr double kDiscBottomMargin = 75;
// The top of the disc when no dragged position has been saved.
constexpr double kDiscDefaultTop = 64;
constexpr double kDiscWidth = 59;
constexpr double kDiscHeight = 60;
}  // namespace

// favorites_ is built from services_ after the move, so services_ must be declared before
// favorites_, since members are initialised in declaration order.
WexTabBarController::WexTabBarController(ShellServices services)
    : services_(std::move(services)), favorites_(services_.currentUser) {}

WexTabBarController::~WexTabBarController() {
    // Ends media-key delivery only when viewDidAppear has added a handler.
    if (remoteControl_) platform::RemoteControlCenter::shared().endReceivingRemoteControlEvents();
}

std::shared_ptr<WexTabBar> WexTabBarController::tabBar() {
    // Made on first call. The delegate is a weak pointer to this controller, so the controller
    // must already be held by a shared pointer when the bar is first asked for.
    if (!tabBar_) {
        tabBar_ = platform::construct<WexTabBar>();
        tabBar_->setBackgroundColor(platform::Color::clear());
        tabBar_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth |
                                     platform::Autoresizing::FlexibleTopMargin);
        auto self = std::static_pointer_cast<WexTabBarController>(shared_from_this());
        tabBar_->setDelegate(std::weak_ptr<WexTabBarDelegate>(std::static_pointer_cast<WexTabBarDelegate>(self)));
    }
    return tabBar_;
}

std::shared_ptr<platform::View> WexTabBarController::contentView() {
    if (!contentView_) {
        // The screen's size until the first layout, so tab screens added
        // before it are not squeezed through an empty frame.
        contentView_ = std::make_shared<platform::View>(
            Rect(0, 0, platform::Device::screenWidth(), platform::Device::screenHeight()));
        contentView_->setBackgroundColor(platform::Color::white());
        contentView_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth |
                                          platform::Autoresizing::FlexibleHeight);
    }
    return contentView_;
}

bool WexTabBarController::playerHasTrack() const {
    auto player = services_.player ? services_.player() : nullptr;
    return player && player->track();
}

std::shared_ptr<VelmoFloatView> WexTabBarController::floatView() {
    if (!floatView_) {
        double top = platform::UserDefaults::standard().doubleForKey(kFloatViewYKey, 0);
        // A stored 0 is read as never dragged and gives the default top.
        if (top == 0) top = kDiscDefaultTop;
        floatView_ = platform::construct<VelmoFloatView>(Rect(262, top, kDiscWidth, kDiscHeight));
        floatView_->setAccessibilityLabel("now playing");
        // The gesture closures hold the controller weakly: the controller owns the disc, and the
        // disc owns the recognisers.
        std::weak_ptr<WexTabBarController> weak = std::static_pointer_cast<WexTabBarController>(shared_from_this());
        auto pan = std::make_shared<platform::PanGestureRecognizer>([weak](platform::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->handlePanGesture(g);
        });
        auto tap = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
            if (auto self = weak.lock()) self->handleTapGesture();
        });
        tap->setNumberOfTapsRequired(1);
        floatView_->addGestureRecognizer(pan);
        floatView_->addGestureRecognizer(tap);
        floatView_->setUserInteractionEnabled(true);
        floatView_->setHidden(!playerHasTrack());
    }
    return floatView_;
}

void WexTabBarController::setViewControllers(std::vector<std::shared_ptr<platform::ViewController>> screens) {
    screens_ = std::move(screens);
    std::vector<std::shared_ptr<WexTabBarItem>> items;
    // One item per screen, tagged kItemTagBase plus its index; a null screen gets an item with an
    // empty title.
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        auto item = std::make_shared<WexTabBarItem>();
        std::string title = screens_[i] ? screens_[i]->title() : "";
        // A tab wrapped in a navigation controller is titled by its first screen.
        if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(screens_[i]);
            nav && title.empty() && !nav->viewControllers().empty())
            title = nav->viewControllers().front()->title();
        item->setTitle(title);
        item->setTag(kItemTagBase + int(i));
        items.push_back(item);
    }
    tabBar()->setItems(items);
    // setItems replaced the items, so the dot is put on the new message item. Before loadView
    // there is no dot yet, and loadView adds it there.
    if (moreNotifySpot_ && items.size() > kMessageIndex) items[kMessageIndex]->addNotifyspot(moreNotifySpot_);
}

std::shared_ptr<platform::ViewController> WexTabBarController::selectedViewController() const {
    // An index past the screens, as before any are set, gives null.
    return selectedIndex_ < screens_.size() ? screens_[selectedIndex_] : nullptr;
}

long WexTabBarController::indexForViewController(const std::shared_ptr<platform::ViewController>& screen) const {
    if (!screen) return -1;
    // A screen pushed inside a tab's navigation stack is found through its navigation controller.
    auto nav = screen->navigationController();
    for (std::size_t i = 0; i < screens_.size(); ++i)
        if (screens_[i] == screen || (nav && screens_[i] == nav)) return long(i);
    return -1;
}

void WexTabBarController::setSelectedIndex(std::size_t index) {
    // An out-of-range index or a null screen leaves the current tab as it is.
    if (index >= screens_.size() || !screens_[index]) return;
    // Selecting the tab already shown changes nothing: its screen must not
    // disappear and reappear (that would cancel a listen the touch just began).
    if (index == selectedIndex_ && shown_.lock() == screens_[index]) return;
    // Appearance transitions are sent to the old and new screens only while the shell itself has
    // appeared.
    bool onScreen = appearance() == Appearance::Appeared;
    // The old child is detached in containment order: told it is leaving, its view taken out, then
    // removed as a child.
    if (auto old = shown_.lock()) {
        if (onScreen) old->beginAppearanceTransition(false, false);
        old->willMoveToParentViewController(nullptr);
        old->view()->removeFromSuperview();
        old->removeFromParentViewController();
        if (onScreen) old->endAppearanceTransition();
    }
    selectedIndex_ = index;
    const auto& items = tabBar()->items();
    if (index < items.size()) tabBar()->setSelectedItem(items[index]);
    auto screen = screens_[index];
    shown_ = screen;
    addChildViewController(screen);
    auto screenView = screen->view();
    // The new screen fills the content view and follows its size.
    screenView->setFrame(contentView()->bounds());
    screenView->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    if (onScreen) screen->beginAppearanceTransition(true, false);
    contentView()->addSubview(screenView);
    if (onScreen) screen->endAppearanceTransition();
    // didMove comes last, after the view is in place, pairing with the addChildViewController call
    // above.
    screen->didMoveToParentViewController(shared_from_this());
}

void WexTabBarController::loadView() {
    double width = platform::Device::screenWidth();
    double height = platform::Device::screenHeight();
    // Subviews are stacked content, bar, disc, so the disc draws over the bar and the bar over the
    // tab screens.
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    root->setBackgroundColor(platform::Color::white());
    root->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    root->addSubview(contentView());
    root->addSubview(tabBar());
    root->addSubview(floatView());
    // The shell draws its own bars: its view reaches the top of the screen.
    setEdgesForExtendedLayout(platform::RectEdge::All);

    // A 6-point red dot whose 3-point corner radius makes it a circle, placed at 42,8 inside the
    // message item and hidden until something unread is found.
    moreNotifySpot_ = std::make_shared<platform::View>(Rect(42, 8, 6, 6));
    moreNotifySpot_->setBackgroundColor(rgb(255, 0, 0));
    moreNotifySpot_->setCornerRadius(3);
    moreNotifySpot_->setClipsToBounds(true);
    moreNotifySpot_->setHidden(true);
    const auto& items = tabBar()->items();
    // Covers setViewControllers called before the view loaded, when there was no dot to add.
    if (items.size() > kMessageIndex) items[kMessageIndex]->addNotifyspot(moreNotifySpot_);
    // The shared share menu belongs to the sharing screens; it is asked for
    // through the services when the hall wants it.
    setView(root);
}

void WexTabBarController::viewDidLoad() {
    // Cleared first so a second load does not register every observer twice.
    observers_.clear();
    auto& centre = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<WexTabBarController> weak = std::static_pointer_cast<WexTabBarController>(shared_from_this());
    observers_.push_back(centre.addObserver(kShowMusicPlayerNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->handleArtistNotifyMessage(n);
    }));
    observers_.push_back(centre.addObserver(kShowFloatViewNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->showFloatView(n);
    }));
    observers_.push_back(centre.addObserver(kUploadFavoriteNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->uploadFavorite();
    }));
    for (const char* name : kDotNotifications)
        observers_.push_back(centre.addObserver(name, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->updateNotifySpot();
        }));
}

void WexTabBarController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto root = view();
    double width = root->frame().width(), height = root->frame().height();
    // A bar not yet sized takes kDefaultTabBarHeight.
    double barHeight = tabBar()->frame().height() > 0 ? tabBar()->frame().height() : kDefaultTabBarHeight;
    if (!tabBarHidden_) {
        // With a 568-point view and a 66-point bar, the bar starts at 502 and the content ends at
        // 520, 18 points under the bar's top.
        tabBar()->setFrame(Rect(0, height - barHeight, width, barHeight));
        // The bar's transparent top, where only the raised home item draws, overlaps the content.
        contentView()->setFrame(Rect(0, 0, width, height - barHeight + WexTabBar::kRaisedTop));
    } else {
        // Hidden: the bar waits just below the view's bottom and the content takes the whole
        // height.
        tabBar()->setFrame(Rect(0, height, width, barHeight));
        contentView()->setFrame(Rect(0, 0, width, height));
    }
    // Puts the selected tab's screen in place if it is not there yet; when it is already shown,
    // setSelectedIndex returns at once.
    if (!screens_.empty()) setSelectedIndex(selectedIndex_);
    // Only the version and news flags are read here; the database's messages and notices are read
    // only by updateNotifySpot.
    moreNotifySpot_->setHidden(!(services_.hasNewVersion() || services_.hasUnreadNews()));
    services_.checkNews(false);
}

void WexTabBarController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    auto& remote = platform::RemoteControlCenter::shared();
    // Asked to begin on every appearance, but the handler below is added only once.
    remote.beginReceivingRemoteControlEvents();
    if (remoteControl_) return;
    std::weak_ptr<WexTabBarController> weak = std::static_pointer_cast<WexTabBarController>(shared_from_this());
    remoteControl_ = remote.addHandler([weak](platform::RemoteControlEvent event) {
        if (auto self = weak.lock()) self->remoteControlReceivedWithEvent(event);
    });
}

void WexTabBarController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // The shell keeps its handler behind whatever screen covers it: a song
    // started from a feed page or any other screen without remote handling of
    // its own still answers the desktop's media keys. A screen that handles
    // them (the song screen) registers later and so takes them first.
}

void WexTabBarController::remoteControlReceivedWithEvent(platform::RemoteControlEvent event) {
    auto player = services_.player ? services_.player() : nullptr;
    if (!player) return;
    switch (event) {
        case platform::RemoteControlEvent::Play: player->play(); break;
        case platform::RemoteControlEvent::Pause: player->pause(); break;
        case platform::RemoteControlEvent::Stop: player->stop(); break;
        case platform::RemoteControlEvent::NextTrack: player->next(); break;
        case platform::RemoteControlEvent::PreviousTrack: player->prev(); break;
        // The desktop's PlayPause reaches the tab shell already resolved to Play
        // or Pause by what is playing; a bare toggle is the song screen's to
        // answer, as its own play button.
        case platform::RemoteControlEvent::TogglePlayPause: break;
    }
}

void WexTabBarController::updateNotifySpot() {
    if (!moreNotifySpot_) return;
    bool show = services_.hasNewVersion() || services_.hasUnreadNews();
    // The database is read only when the version and news flags leave the dot hidden.
    if (!show) {
        auto user = services_.currentUser();
        if (user && user->database) {
            auto& queue = *user->database->queue();
            show = DBMsgTable::hasNewMsg(queue) || DBNoticeTable::hasUnreadNotice(queue);
        }
    }
    moreNotifySpot_->setHidden(!show);
}

bool WexTabBarController::shouldSelectItemAtIndex(WexTabBar&, long index) {
    if (index < 0 || std::size_t(index) >= screens_.size()) return false;
    auto screen = screens_[std::size_t(index)];
    // A touch on another tab is allowed. On the shown tab the answer is no, so the bar keeps its
    // selection and setSelectedIndex is not reached.
    if (screen != selectedViewController()) return true;
    // A touch on the shown tab takes its stack back to the first screen.
    if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(screen);
        nav && nav->viewControllers().size() > 1)
        nav->popToRootViewController(true);
    return false;
}

void WexTabBarController::didSelectItemAtIndex(WexTabBar&, long index) {
    if (index < 0 || std::size_t(index) >= screens_.size()) return;
    // On a second touch on home, the home screen hears it as a search-button click.
    // setSelectedIndex below then changes nothing, because home is already shown.
    if (std::size_t(index) == kHomeIndex && selectedIndex_ == kHomeIndex)
        if (auto home = tabSearchDelegate_.lock()) home->didSearchButtonClicked();
    setSelectedIndex(std::size_t(index));
}

void WexTabBarController::layoutTabBar(bool hidden) {
    auto bar = tabBar();
    auto content = contentView();
    // Both branches keep the bar's x, width and height and move only its top; the content is made
    // 7 points taller than the space left.
    double height = view()->frame().height();
    Rect barFrame = bar->frame();
    Rect contentFrame = content->frame();
    if (hidden) {
        bar->setFrame(Rect(barFrame.minX(), height, barFrame.width(), barFrame.height()));
        // Hidden: the bar sits just below the view, and on a 568-point view the content is 575
        // high.
        content->setFrame(Rect(contentFrame.minX(), contentFrame.minY(), contentFrame.width(), height + 7));
    } else {
        bar->setHidden(false);
        bar->setBackgroundColor(platform::Color::clear());
        bar->setFrame(Rect(barFrame.minX(), height - barFrame.height(), barFrame.width(), barFrame.height()));
        // Shown: with a minimumContentHeight of 48 on a 568-point view, the content is 527 high.
        content->setFrame(Rect(contentFrame.minX(), contentFrame.minY(), contentFrame.width(),
                               height - bar->minimumContentHeight() + 7));
    }
}

void WexTabBarController::setTabBarHidden(bool hidden, bool animated, std::function<void()> completion) {
    // Stored before any animation so that an earlier call's finish can see it has been overtaken.
    tabBarHidden_ = hidden;
    std::weak_ptr<WexTabBarController> weak = std::static_pointer_cast<WexTabBarController>(shared_from_this());
    auto finish = [weak, hidden, completion](bool finished) {
        auto self = weak.lock();
        // A show (or hide) asked for since has taken over the bar: this one
        // was cut short and its end no longer applies.
        if (!finished || !self || self->tabBarHidden_ != hidden) return;
        // The hidden flag is set only at the end, so the bar is seen sliding off; showing unhides
        // it at once in layoutTabBar.
        if (hidden) self->tabBar()->setHidden(true);
        if (completion) completion();
    };
    if (animated) {
        platform::View::animate(kTabBarAnimationSeconds, [this, hidden] { layoutTabBar(hidden); }, finish);
    } else {
        layoutTabBar(hidden);
        finish(true);
    }
}

void WexTabBarController::hiddenTabBar(bool hidden, std::function<void()> completion) {
    setTabBarHidden(hidden, true, std::move(completion));
    // The disc follows the bar only when ShareUtils::isChinese() holds, and it reappears only if a
    // track is loaded.
    if (!ShareUtils::isChinese()) return;
    if (hidden)
        floatView()->setHidden(true);
    else if (playerHasTrack())
        floatView()->setHidden(false);
}

void WexTabBarController::showHallShareMenu(const std::string& md5sum, const std::string& title,
                                            const std::string& artist, std::weak_ptr<platform::Object> delegate) {
    if (services_.showShareMenu) services_.showShareMenu(md5sum, title, artist, std::move(delegate));
}

void WexTabBarController::handleArtistNotifyMessage(const platform::Notification& note) {
    auto self = shared_from_this();
    // The notification's object picks the presenter, a Track or a TrackList; anything else, or an
    // unset hook, does nothing.
    if (auto track = std::dynamic_pointer_cast<Track>(note.object)) {
        if (services_.presentSingleWithTrack) services_.presentSingleWithTrack(self, track);
    } else if (auto list = std::dynamic_pointer_cast<TrackList>(note.object)) {
        if (services_.presentSingleWithTrackList) services_.presentSingleWithTrackList(self, list);
    }
}

void WexTabBarController::showFloatView(const platform::Notification& note) {
    std::weak_ptr<WexTabBarController> weak = std::static_pointer_cast<WexTabBarController>(shared_from_this());
    // userInfo is copied into the closure, which runs later on the main queue.
    nlohmann::json value = note.userInfo;
    platform::DispatchQueue::main()->async([weak, value] {
        auto self = weak.lock();
        if (!self) return;
        auto disc = self->floatView();
        // Outside ShareUtils::isChinese() the disc is hidden whatever the value.
        if (!ShareUtils::isChinese()) {
            disc->setHidden(true);
            return;
        }
        if (!value.is_number()) return;
        // Compared as a double: a huge or unsigned number must not be cast first.
        const double flag = std::trunc(value.get<double>());
        // Truncation means 1.7 shows the disc, 0.4 and -0.5 hide it, and 2 or a non-number leaves
        // it as it is.
        if (flag == 0) disc->setHidden(true);
        else if (flag == 1) disc->setHidden(false);
    });
}

void WexTabBarController::handlePanGesture(platform::GestureRecognizer& pan) {
    double screenHeight = platform::Device::screenHeight();
    // Only the height follows the finger: on a 568-point screen, a finger at 530 puts the centre
    // at 493 and one at 40 puts it at 100.
    double y = pan.locationInView(view().get()).y;
    if (y > screenHeight - kDiscBottomMargin) y = screenHeight - kDiscBottomMargin;
    if (y < kDiscTopLimit) y = kDiscTopLimit;
    auto disc = floatView();
    disc->setCenter({kDiscCentreX, y});
    if (pan.state() == platform::GestureRecognizer::State::Ended) {
        auto& defaults = platform::UserDefaults::standard();
        // At the end of the drag the disc's top is saved for floatView to restore; a 60-high disc
        // centred at 493 saves 463.
        defaults.setObject(kFloatViewYKey, disc->frame().minY());
        // If the defaults cannot be written, NotKeptAlert::change is called with the shell's view.
        if (!defaults.synchronize()) NotKeptAlert::change(view());
    }
}

void WexTabBarController::handleTapGesture() {
    // A tap opens the song screen only when a track is loaded and the hook is set.
    if (playerHasTrack() && services_.presentSingleFromPlayer) services_.presentSingleFromPlayer(shared_from_this());
}
