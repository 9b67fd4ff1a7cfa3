/*
 * Builds and runs another user's page. The three static openers each record a visit event, make a
 * page with the nickname and uid, attach a photo, an icon address or a follow flag, and push it on
 * the shared navigation controller. loadView lays out a stretchable background, a header whose
 * count taps push the list screens, and a two-section table that carries the header. viewDidLoad
 * then sends two requests: a GET for display info that fills the counts, the signature and the
 * task and share numbers, and a POST for the relationship that sets the follow state and caption.
 * Every network callback holds the page only weakly, so a page that is gone when its answer
 * arrives is left untouched.
 */
#include "account/VLUserZoneViewController.h"

#include <cstdlib>

#include "account/AccountRoutes.h"
#include "account/AccountScreenSupport.h"
#include "account/FansListViewController.h"
#include "account/FocusViewController.h"
#include "account/LetterDetailViewController.h"
#include "account/LoginViewController.h"
#include "common/UnreadableAnswer.h"
#include "services/UserManager.h"
#include "account/VLPersonalCell.h"
#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "common/TokenUrl.h"
#include "platform/ui/Font.h"
#include "platform/ui/Overlay.h"
#include "kit/ShellColors.h"
#include "kit/VLController.h"

using accountscreens::localized;
using platform::Rect;

namespace {

// The background's top edge in view coordinates, also passed to stretchedBackground so the stretch
// is measured from the same origin.
constexpr double kBackgroundTop = 20;

// Shared by all three openers: it records the visit event once per page made and sets only the
// nickname and uid, leaving each caller to set the photo, the icon address or the follow flag
// before the push.
std::shared_ptr<VLUserZoneViewController> open(const std::string& nickName, const std::string& uid) {
    AnalyticsUtils::event(VLUserZoneViewController::kVisitEvent);
    auto page = std::make_shared<VLUserZoneViewController>();
    page->setNickName(nickName);
    page->setUid(uid);
    return page;
}

}  // namespace

std::shared_ptr<VLUserZoneViewController> VLUserZoneViewController::goToVLUserZoneWithName(
    const std::string& nickName, const std::string& uid, std::shared_ptr<platform::Image> photo) {
    auto page = open(nickName, uid);
    page->setPhoto(std::move(photo));
    VLController::sharedInstance().pushViewController(page);
    return page;
}

std::shared_ptr<VLUserZoneViewController> VLUserZoneViewController::goToVLUserZoneWithNameIconUrl(
    const std::string& nickName, const std::string& uid, std::optional<std::string> iconUrl) {
    auto page = open(nickName, uid);
    page->setIconUrl(std::move(iconUrl));
    VLController::sharedInstance().pushViewController(page);
    return page;
}

// The flag given here is only a starting value: the relationship answer in loadNumbers overwrites
// isFollowed_ when it arrives.
std::shared_ptr<VLUserZoneViewController> VLUserZoneViewController::goToVLUserZoneWithNamePhotoIsFollowed(
    const std::string& nickName, const std::string& uid, std::shared_ptr<platform::Image> photo, bool isFollowed) {
    auto page = open(nickName, uid);
    page->setPhoto(std::move(photo));
    page->setIsFollowed(isFollowed);
    VLController::sharedInstance().pushViewController(page);
    return page;
}

// shared_from_this returns the base type, so it is cast to this class for the weak captures below;
// the page must already be owned by a shared_ptr, which open guarantees through make_shared.
std::shared_ptr<VLUserZoneViewController> VLUserZoneViewController::self() {
    return std::static_pointer_cast<VLUserZoneViewController>(shared_from_this());
}

// Order matters: the background goes in first, the table is added over it, and the nav bar is then
// brought to the front so scrolled content passes beneath the bar.
void VLUserZoneViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(nickName_);
    background_ = accountscreens::imageView(Rect(0, kBackgroundTop, 320, PersonalHeaderView::kBackgroundHeight),
                                            platform::Image::named("personal_shadow@2x.jpg", {320, 149}));
    background_->setClipsToBounds(true);
    view()->addSubview(background_);

    header_ = platform::construct<PersonalHeaderView>(false);
    std::weak_ptr<VLUserZoneViewController> weak = self();
    // The header's closures hold only a weak pointer, so the header, which the page owns, does not
    // keep the page alive.
    header_->onFollowers = [weak] {
        if (auto page = weak.lock()) page->goToUserFollowerViewController();
    };
    header_->onFollowings = [weak] {
        if (auto page = weak.lock()) page->goToUserFollowedViewController();
    };
    header_->nickName()->setText(nickName_);
    header_->photo()->setImage(nullptr);
    // An icon address wins over an image when both are set, and the common photo image is the
    // placeholder while it loads; with neither, the photo stays empty.
    if (iconUrl_)
        PixwellImageViewLoader::setImageWithURL(header_->photo(), *iconUrl_,
                                                platform::Image::named("common_photo@2x.jpg", {54, 54}));
    else if (photo_)
        header_->photo()->setImage(photo_);
    // The counts stay blank until the display-info answer fills them.
    header_->followerCount()->setText("");
    header_->followingCount()->setText("");

    const double height = view()->bounds().height();
    table_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, 320, height - kNavBarHeight));
    // The table is transparent so the background image shows through behind the header.
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // The table holds its data source and delegate weakly and so does not own the page.
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    table_->setTableHeaderView(header_);
    view()->addSubview(table_);
    bringNavBarToFront();
}

// Counts load once when the view loads; loadNumbers is public so it can be called again to
// refresh.
void VLUserZoneViewController::viewDidLoad() { loadNumbers(); }

void VLUserZoneViewController::showError(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

// With no signed-in user it opens the login screen and sends neither request. Both requests share
// one failure closure that shows the error over the view, and their answers may arrive in either
// order because each writes only its own fields before reloading the table.
void VLUserZoneViewController::loadNumbers() {
    auto user = UserManager::currentUser();
    if (!user) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    std::weak_ptr<VLUserZoneViewController> weak = self();
    auto fail = [weak](const platform::Error& error) {
        if (auto page = weak.lock()) page->showError(error.localizedDescription);
    };
    HttpUtils::doGet(
        AppSettings::webApiUrl(kDisplayInfoPath) + "?" + HttpUtils::queryString({{"obj_uid", uid_}}),
        [weak](const std::string& bytes) {
            auto page = weak.lock();
            auto info = ApiAnswer::decode(bytes);
            if (!page) return;
            // Bytes that do not decode bring up an alert, while valid JSON that is not an object,
            // such as an array, is dropped silently.
            if (info.is_discarded()) {
                // The counts and signature shown so far stay.
                page->showError(UnreadableAnswer::text());
                return;
            }
            if (!info.is_object()) return;
            page->header_->followerCount()->setText(std::to_string(integerForKey(info, "followed_by_cnt")));
            page->header_->followingCount()->setText(std::to_string(integerForKey(info, "following_cnt")));
            page->header_->setSignature(boundedStringForKey(info, "idesc"));
            // These two numbers drive the section-1 rows, which reloadData redraws.
            page->numQuery_ = integerForKey(info, "ask");
            page->numShare_ = integerForKey(info, "feed");
            page->table_->reloadData();
        },
        fail);
    HttpUtils::doPost(
        webApiUrlWithToken(kRelationshipPath, user->token()), {{"uid", user->userID()}, {"obj_uid", uid_}},
        [weak](const std::string& bytes) {
            auto page = weak.lock();
            if (!page) return;
            // A bare number as text; anything that does not start with one reads as 0.
            const int code = std::atoi(bytes.c_str());
            page->isFollowed_ = code == 1 || code == 2;
            // The caption is the unfollow label while followed and the follow label otherwise;
            // buttonsCell compares it with the follow label to choose the icon.
            page->focusStr_ = localized(page->isFollowed_ ? "label_unfollow" : "btn_follow_someone");
            page->table_->reloadData();
        },
        fail);
}

// Requires a signed-in user just as loadNumbers does. The path is chosen from isFollowed_ at the
// moment of the tap, and both callbacks hide the progress dialog first, even when the page is
// gone.
void VLUserZoneViewController::focusBtnClick() {
    auto user = UserManager::currentUser();
    if (!user) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    auto progress = HttpUtils::showProgressDialog("", view());
    if (progress) progress->setTag(kProgressTag);
    std::weak_ptr<VLUserZoneViewController> weak = self();
    HttpUtils::doPost(
        webApiUrlWithToken(isFollowed_ ? kUnfollowPath : kFollowPath, user->token()),
        {{"uid", user->userID()}, {"obj_uid", uid_}},
        [weak, progress](const std::string& bytes) {
            HttpUtils::hideProgressDialog(progress);
            auto page = weak.lock();
            auto root = ApiAnswer::decode(bytes);
            // An answer without an integer status is ignored with no message; the progress dialog
            // is already hidden by then.
            if (!page || !root.is_object() || !root.contains("status") || !root["status"].is_number_integer()) return;
            const int status = integerForKey(root, "status");
            const std::string msg = stringForKey(root, "msg");
            // Success flips the local state instead of reading the relationship again: isFollowed_
            // false, a tap and status 1 leave it true with the unfollow caption.
            if (status == 1) {
                page->isFollowed_ = !page->isFollowed_;
                page->focusStr_ = localized(page->isFollowed_ ? "label_unfollow" : "btn_follow_someone");
                page->table_->reloadData();
            } else if (status == 0 && msg == "not login") {
                LoginViewController::goToLogin(page);
            }
        },
        [weak, progress](const platform::Error& error) {
            HttpUtils::hideProgressDialog(progress);
            if (auto page = weak.lock()) page->showError(error.localizedDescription);
        });
}

void VLUserZoneViewController::letterBtnClick() {
    auto letters = std::make_shared<LetterDetailViewController>();
    letters->setObjUserID(uid_);
    letters->setObjUserName(nickName_);
    VLController::sharedInstance().pushViewController(letters);
}

// Followers of this uid go to FansListViewController, and the people this uid follows go to
// FocusViewController below.
void VLUserZoneViewController::goToUserFollowerViewController() {
    auto list = std::make_shared<FansListViewController>();
    list->setObj_uid(uid_);
    VLController::sharedInstance().pushViewController(list);
}

void VLUserZoneViewController::goToUserFollowedViewController() {
    auto list = std::make_shared<FocusViewController>();
    list->setObj_uid(uid_);
    VLController::sharedInstance().pushViewController(list);
}

std::optional<double> VLUserZoneViewController::heightForRow(platform::TableView&, platform::IndexPath path) {
    // Section 0's buttons row is 60 points tall; the two section-1 rows take VLPersonalCell's
    // height.
    return path.section == 0 ? 60.0 : VLPersonalCell::kHeight;
}

// Builds a fresh cell on every call without dequeuing one. A white strip 48 points tall sits at y
// 6 on a gray background, leaving a 6-point margin above and below it in the 60-point row, and
// holds two 160-point buttons side by side.
std::shared_ptr<platform::TableViewCell> VLUserZoneViewController::buttonsCell(platform::TableView&) {
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, "zone_buttons");
    cell->contentView()->setBackgroundColor(platform::Color::gray(0.93));
    auto strip = std::make_shared<platform::View>(Rect(0, 6, 320, 48));
    strip->setBackgroundColor(platform::Color::white());
    // With no caption yet, the follow label is stored as the caption; any other caption picks the
    // unfollow icon.
    if (!focusStr_) focusStr_ = localized("btn_follow_someone");
    const bool followCaption = *focusStr_ == localized("btn_follow_someone");
    std::weak_ptr<VLUserZoneViewController> weak = self();
    // The helper captures the strip and weak by reference and is only used during this call, while
    // each button's action copies weak and the member pointer so it still works after the helper
    // is gone.
    auto makeButton = [&](double x, int tag, const char* icon, const std::string& caption,
                          void (VLUserZoneViewController::*action)()) {
        auto button = std::make_shared<platform::Button>(Rect(x, 0, 160, 48));
        button->setTag(tag);
        button->setBackgroundImage(platform::Image::named("common_navigation_bg@2x", {160, 48}));
        button->setBackgroundImage(platform::Image::named("common_navigation_bg_gray@2x", {160, 48}),
                                   platform::ControlState::Highlighted);
        button->setImage(platform::Image::named(icon, {23, 23}));
        button->setTitle(caption);
        button->setTitleColor(platform::Color::black());
        button->titleLabel()->setFont(platform::Font::system(14));
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, action](const std::shared_ptr<platform::Control>&) {
            if (auto page = weak.lock()) ((*page).*action)();
        });
        strip->addSubview(button);
    };
    makeButton(0, kLetterButtonTag, "vluserzone_letter@2x", localized("btn_send_letter"),
               &VLUserZoneViewController::letterBtnClick);
    makeButton(160, kFocusButtonTag, followCaption ? "vluserzone_follow@2x" : "vluserzone_unfollow@2x", *focusStr_,
               &VLUserZoneViewController::focusBtnClick);
    // A 0.5-point divider at x 160 marks the boundary between the two buttons, inset 10 points
    // from the strip's top.
    auto line = std::make_shared<platform::View>(Rect(160, 10, 0.5, 28));
    line->setBackgroundColor(platform::Color::gray(0.85));
    strip->addSubview(line);
    cell->contentView()->addSubview(strip);
    return cell;
}

std::shared_ptr<platform::TableViewCell> VLUserZoneViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
    if (path.section == 0) return buttonsCell(table);
    // Section-1 cells are dequeued by VLPersonalCell's identifier and made new when none is free;
    // row 0 shows tasks with numQuery_, and row 1 shows shares with numShare_.
    auto cell = std::dynamic_pointer_cast<VLPersonalCell>(table.dequeueReusableCell(VLPersonalCell::kIdentifier));
    if (!cell) cell = platform::construct<VLPersonalCell>();
    const bool tasks = path.row == 0;
    const int count = tasks ? numQuery_ : numShare_;
    cell->setIcon(platform::Image::named(tasks ? "vlpersonal_query@2x" : "vlpersonal_share@2x", {18, 18}));
    cell->setTitle(localized(tasks ? "personal_his_help" : "personal_his_share"));
    cell->setNumberText(
        TimeUtils::formatCount(localized(tasks ? "personal_task_number" : "personal_music_number"), count));
    // The number is hidden for a zero or negative count.
    cell->setNumberHidden(count < 1);
    return cell;
}

void VLUserZoneViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // Section 0 selections are ignored because its buttons handle their own touches.
    table.deselectRow(path, false);
    if (path.section != 1) return;
    if (path.row == 0)
        AccountRoutes::shared().openTasks(false, uid_, nickName_);
    else
        AccountRoutes::shared().openShares(uid_, nickName_);
}

void VLUserZoneViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    // Only the table's own scrolling moves the background; the new frame comes from
    // stretchedBackground, which is given the current frame, the vertical offset and
    // kBackgroundTop.
    if (&scrollView != table_.get()) return;
    background_->setFrame(
        PersonalHeaderView::stretchedBackground(background_->frame(), scrollView.contentOffset().y, kBackgroundTop));
}
