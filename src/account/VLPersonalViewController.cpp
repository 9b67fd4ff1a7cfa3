/*
 * Runs the personal tab: a header with the signed-in user's photo, name, signature and follower
 * counts over a stretching background, and a two-section table of shortcuts. viewDidLoad fills the
 * header from the cached user, starts a background refresh and subscribes to notifications that
 * refill the header, the news dot or the row counts. Each appearance either clears the header to a
 * signed-out state, which may arm a login offer, or records that the page was seen signed in. A
 * rise in followers found by a refresh is kept as a per-user flag in user defaults, and that flag
 * drives the header's dot until the followers list is opened.
 */
#include "account/VLPersonalViewController.h"


#include "account/AccountRoutes.h"
#include "account/AccountScreenSupport.h"
#include "account/AddUserMsgViewController.h"
#include "account/FansListViewController.h"
#include "account/FocusViewController.h"
#include "account/LoginViewController.h"
#include "account/MsgManager.h"
#include "common/UnreadableAnswer.h"
#include "services/FavoriteListPull.h"
#include "services/UserManager.h"
#include "account/VLPersonalCell.h"
#include "common/AnalyticsUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/ShareUtils.h"
#include "common/TimeUtils.h"
#include "config/VLConfig.h"
#include "platform/foundation/UserDefaults.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/VLController.h"
#include "storage/DBDownloadItem.h"
#include "storage/SocialDatabase.h"
#include "storage/VelmoDatabase.h"

using accountscreens::localized;
using platform::Rect;

namespace {

// Top of the background image, and the base passed to stretchedBackground when the table scrolls.
constexpr double kBackgroundTop = 20;

// Parallel to kIconNames and indexed by entry = row + 2 * section: section 0 gives entries 0 and
// 1, section 1 gives 2 to 4.
const char* const kTitleKeys[] = {"personal_my_help", "personal_my_share", "personal_my_fav", "personal_local_music",
                                  "personal_my_download"};
const char* const kIconNames[] = {"vlpersonal_query@2x", "vlpersonal_share@2x", "vlpersonal_mark@2x",
                                  "vlpersonal_local@2x", "vlpersonal_download@2x"};

// One flag shared by every instance for the whole run. Once it is set, the login gate is armed
// again only after the page has been seen signed in.
bool& loginOffered() {
    static bool offered = false;
    return offered;
}

}  // namespace

// Per-user defaults key of the new-follower flag: uid "42" gives "notify_fan_42".
std::string VLPersonalViewController::notifyFanKey(const std::string& uid) { return "notify_fan_" + uid; }

void VLPersonalViewController::resetLoginOfferForTesting() { loginOffered() = false; }

// Needs the controller to be owned by a shared_ptr, because it relies on shared_from_this.
std::shared_ptr<VLPersonalViewController> VLPersonalViewController::self() {
    return std::static_pointer_cast<VLPersonalViewController>(shared_from_this());
}

void VLPersonalViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("personal_title"));
    hideBackButton();
    navBar()->setBackgroundColor(platform::Color::white());
    // The closures below hold only this weak pointer. They don't keep the page alive, and they do
    // nothing once it is gone.
    std::weak_ptr<VLPersonalViewController> weak = self();

    settingsButton_ = std::make_shared<platform::Button>(Rect(270, 20, 50, 44));
    settingsButton_->setTag(kSettingsButtonTag);
    settingsButton_->setImage(platform::Image::named("personal_setting1@2x", {50, 44}));
    settingsButton_->setImage(platform::Image::named("personal_setting2@2x", {50, 44}), platform::ControlState::Highlighted);
    settingsButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto page = weak.lock()) page->goToSettingsViewController();
    });
    // Sits inside the settings button and stays hidden until onMsgUpdate finds news.
    newsDot_ = accountscreens::imageView(Rect(34, 10, 8, 8), platform::Image::named("personal_news", {8, 8}));
    newsDot_->setHidden(true);
    settingsButton_->addSubview(newsDot_);
    addNavBarRightButton(settingsButton_);

    background_ = accountscreens::imageView(Rect(0, kBackgroundTop, 320, PersonalHeaderView::kBackgroundHeight),
                                            platform::Image::named("personal_shadow@2x.jpg", {320, 149}));
    background_->setClipsToBounds(true);
    view()->addSubview(background_);

    header_ = platform::construct<PersonalHeaderView>(true);
    header_->onPhotoTap = [weak] {
        if (auto page = weak.lock()) page->photoImageViewClick();
    };
    header_->onFollowers = [weak] {
        if (auto page = weak.lock()) page->goToMyFollowersViewController();
    };
    header_->onFollowings = [weak] {
        if (auto page = weak.lock()) page->goToMyFollowedsViewController();
    };
    const double height = view()->bounds().height();
    table_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, 320, height - kNavBarHeight));
    // Clear, so the background image under the table shows through behind the header.
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    table_->setTableHeaderView(header_);
    view()->addSubview(table_);
    // Raised again after the table is added, since the table would otherwise cover the navigation
    // bar.
    bringNavBarToFront();
}

void VLPersonalViewController::viewDidLoad() {
    // Fill the header from the cached user at once, then ask for fresh facts, which refill it when
    // they arrive.
    refreshUserInfo();
    loadUserInfo();
    std::weak_ptr<VLPersonalViewController> weak = self();
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Turns a member function into an observer closure that calls it only while the page still
    // exists.
    auto on = [weak](void (VLPersonalViewController::*action)()) {
        return [weak, action](const platform::Notification&) {
            if (auto page = weak.lock()) ((*page).*action)();
        };
    };
    observers_[0] = centre.addObserver(kUpdateUserInfo, on(&VLPersonalViewController::loadUserInfo));
    observers_[1] = centre.addObserver(kUpdateUserSubInfo, on(&VLPersonalViewController::refreshUserInfo));
    // The app-version check and the news check both only refresh the news dot.
    observers_[2] = centre.addObserver(kCheckAppVersion, on(&VLPersonalViewController::onMsgUpdate));
    observers_[3] = centre.addObserver(kCheckNews, on(&VLPersonalViewController::onMsgUpdate));
    // The favourites row counts the liked songs kept here, which a sign-in
    // fetches after the page is shown.
    observers_[4] = centre.addObserver(FavoriteListPull::kUpdateFavoriteNotification, [weak](const platform::Notification&) {
        if (auto page = weak.lock()) page->table_->reloadData();
    });
}

void VLPersonalViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    // Paired with APPCountDecrement in viewDidDisappear.
    MsgManager::sharedInstance()->APPCountIncrement();
    // With nobody signed in, the header is cleared and the login gate may be armed. Otherwise the
    // page records that it was seen signed in, so a later sign-out offers login again.
    if (!UserManager::currentUser()) cleanUpUserInfo();
    else shownSignedIn_ = true;
    onMsgUpdate();
    table_->reloadData();
}

void VLPersonalViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // The armed offer is used once, and skipped if someone signed in between arming and appearing.
    if (!offerLoginWhenShown_) return;
    offerLoginWhenShown_ = false;
    if (!UserManager::currentUser()) LoginViewController::goToLogin(shared_from_this());
}

void VLPersonalViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // Left with a user signed in, though perhaps not shown: a sign-in may
    // land while the page is on screen, its answer late and the gate closed.
    if (UserManager::currentUser()) shownSignedIn_ = true;
    AnalyticsUtils::endPage(kPageName);
    MsgManager::sharedInstance()->APPCountDecrement();
}

void VLPersonalViewController::onMsgUpdate() {
    // hasNews may be unset; the dot shows only when it is set and returns true.
    const auto& hasNews = AccountRoutes::shared().hasNews;
    newsDot_->setHidden(!(hasNews && hasNews()));
}

void VLPersonalViewController::loadUserInfo() {
    auto user = UserManager::currentUser();
    if (!user) return;
    // The follower count before the refresh. If it was 10 and the refreshed user reports 12, the
    // flag is stored and the header's dot appears.
    const std::uint32_t before = user->fanCount();
    std::weak_ptr<VLPersonalViewController> weak = self();
    user->updateUserInfoInBackground([weak, before](bool success, const std::optional<platform::Error>& error) {
        auto page = weak.lock();
        // A failure whose error UnreadableAnswer recognises is shown on the page's view, but only
        // once that view is loaded.
        if (page && !success && error && UnreadableAnswer::isError(*error) && page->isViewLoaded())
            UnreadableAnswer::show(page->view());
        // On failure the header keeps what it already showed.
        if (!page || !success) return;
        auto fresh = UserManager::currentUser();
        if (fresh && fresh->fanCount() > before) {
            auto& defaults = platform::UserDefaults::standard();
            defaults.setObject(notifyFanKey(fresh->userID()), true);
            defaults.synchronize();
        }
        page->refreshUserInfo();
    });
}

void VLPersonalViewController::refreshUserInfo() {
    auto user = UserManager::currentUser();
    // Without a user, every field goes blank and both counts read 0.
    header_->nickName()->setText(user ? user->userName() : "");
    header_->setSignature(user ? user->desc() : "");
    PixwellImageViewLoader::setImageWithURL(header_->photo(), user ? user->iconUrl() : "");
    // The dot shows only for a signed-in user whose flag in defaults is true.
    header_->newFollowerDot()->setHidden(
        !(user && platform::UserDefaults::standard().boolForKey(notifyFanKey(user->userID()))));
    header_->followerCount()->setText(std::to_string(user ? user->fanCount() : 0));
    header_->followingCount()->setText(std::to_string(user ? user->followCount() : 0));
    table_->reloadData();
}

void VLPersonalViewController::cleanUpUserInfo() {
    header_->nickName()->setText(localized("label_not_login"));
    header_->setSignature("");
    // Cancelling the pending photo load keeps a late answer from replacing the placeholder.
    PixwellImageViewLoader::cancelCurrentImageLoad(header_->photo());
    header_->photo()->setImage(platform::Image::named("common_photo@2x.jpg", {54, 54}));
    header_->newFollowerDot()->setHidden(true);
    header_->followerCount()->setText("0");
    header_->followingCount()->setText("0");
    table_->reloadData();
    // Arms the offer on the first signed-out clear of the run, or after the page has been seen
    // signed in since then. For example: a signed-out launch arms it; a second visit still signed
    // out doesn't; signing in, viewing the page and signing out arms it again.
    if (!loginOffered() || shownSignedIn_) {
        loginOffered() = true;
        shownSignedIn_ = false;
        offerLoginWhenShown_ = true;
    }
    // If the page is already on screen, login is presented now; otherwise viewDidAppear presents
    // it.
    if (offerLoginWhenShown_ && appearance() == Appearance::Appeared) {
        offerLoginWhenShown_ = false;
        LoginViewController::goToLogin(shared_from_this());
    }
}

void VLPersonalViewController::photoImageViewClick() {
    if (!UserManager::currentUser()) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    // Shown modally inside its own navigation controller, with that controller's bar hidden.
    auto navigation = platform::construct<BaseNavigationViewController>(std::make_shared<AddUserMsgViewController>());
    navigation->setNavigationBarHidden(true);
    presentViewController(navigation, true);
}

void VLPersonalViewController::goToSettingsViewController() { AccountRoutes::shared().openSettings(); }

void VLPersonalViewController::goToMyFollowersViewController() {
    auto user = UserManager::currentUser();
    if (!user) return;
    auto& defaults = platform::UserDefaults::standard();
    // Opening the followers list clears this user's new-follower flag and hides the dot.
    defaults.setObject(notifyFanKey(user->userID()), false);
    defaults.synchronize();
    VLController::sharedInstance().pushViewController(std::make_shared<FansListViewController>());
    header_->newFollowerDot()->setHidden(true);
}

void VLPersonalViewController::goToMyFollowedsViewController() {
    VLController::sharedInstance().pushViewController(std::make_shared<FocusViewController>());
}

int VLPersonalViewController::numberOfRows(platform::TableView&, int section) {
    // Section 0 holds the help and share rows.
    if (section == 0) return 2;
    // Outside Chinese only the favourites row shows; otherwise favourites, local music and, when
    // enabled, downloads.
    if (!ShareUtils::isChinese()) return 1;
    // Before start-up has read the configuration, downloads count as on.
    auto config = VLConfig::currentConfig();
    return !config || config->enableDownload() ? 3 : 2;
}

std::optional<double> VLPersonalViewController::heightForHeader(platform::TableView&, int section) {
    // A 12-point gap above section 1 only, drawn by viewForHeader.
    return section == 1 ? 12.0 : 0.0;
}

std::shared_ptr<platform::View> VLPersonalViewController::viewForHeader(platform::TableView&, int section) {
    auto gap = std::make_shared<platform::View>(Rect(0, 0, 320, section == 1 ? 12 : 0));
    gap->setBackgroundColor(platform::Color::gray(0.93));
    return gap;
}

std::shared_ptr<platform::TableViewCell> VLPersonalViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<VLPersonalCell>(table.dequeueReusableCell(VLPersonalCell::kIdentifier));
    if (!cell) cell = platform::construct<VLPersonalCell>();
    // Same mapping as kTitleKeys: section 1 row 1 is entry 3, local music.
    const int entry = path.row + 2 * path.section;
    cell->setIcon(platform::Image::named(kIconNames[entry], {18, 18}));
    cell->setTitle(localized(kTitleKeys[entry]));
    // The last row of section 0 gets no line, because the gap header follows it.
    cell->setSeparatorHidder(path.section == 0 && path.row == 1);
    if (path.section == 0) {
        cell->setNumberHidden(true);
        return cell;
    }
    long long count = 0;
    if (entry == 2) {
        auto user = UserManager::currentUser();
        // The favourites count is 0 without a user or without a social database.
        count = user && user->socialDatabase() ? user->socialDatabase()->getFavoriteCount() : 0;
    } else if (entry == 3) {
        count = VelmoDatabase::getLocalCount();
    } else {
        // Entry 4, downloads.
        count = DBDownloadItem::getDownloadCount();
    }
    // The count is written through the localized template personal_music_number.
    cell->setNumberText(TimeUtils::formatCount(localized("personal_music_number"), count));
    cell->setNumberHidden(false);
    return cell;
}

void VLPersonalViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    auto user = UserManager::currentUser();
    const auto& routes = AccountRoutes::shared();
    const int entry = path.row + 2 * path.section;
    // Tasks and shares need a user and send to login otherwise. The user-> calls in cases 0 and 1
    // rely on this guard, while the other entries open even when signed out.
    if (entry <= 1 && !user) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    switch (entry) {
    case 0: routes.openTasks(true, user->userID(), user->userName()); break;
    case 1: routes.openShares(user->userID(), user->userName()); break;
    case 2: routes.openFavorites(); break;
    case 3: routes.openLocalMusic(); break;
    case 4: routes.openDownloads(); break;
    default: break;
    }
}

void VLPersonalViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    // Only the table's own scrolling moves the background.
    if (&scrollView != table_.get()) return;
    background_->setFrame(
        PersonalHeaderView::stretchedBackground(background_->frame(), scrollView.contentOffset().y, kBackgroundTop));
}
