/*
 * Lists one row per letter conversation from DBMsgTable::getAllMsgGroup on the signed-in user's
 * social database. The list is read again on each appear and after every MsgManager update
 * notification. Each row shows the other user's photo and name, a letter's text and its time, and
 * a marker while that conversation has unread letters. A tap pushes a LetterDetailViewController
 * for that user. While on view, the screen counts as one MsgManager UI, the same as the
 * conversation screen.
 */
#include "account/LettersViewController.h"

#include <cstdlib>

#include "account/AccountScreenSupport.h"
#include "account/DBMsgTable.h"
#include "account/LetterDetailViewController.h"
#include "account/MessageLetterCell.h"
#include "account/MsgManager.h"
#include "services/UserManager.h"
#include "common/AnalyticsUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "platform/foundation/Device.h"
#include "kit/VLController.h"
#include "storage/SocialDatabase.h"

using platform::Rect;

std::shared_ptr<LettersViewController> LettersViewController::self() {
    return std::static_pointer_cast<LettersViewController>(shared_from_this());
}

// The table sits under the nav bar and is the screen height minus 64. Each row has the fixed
// MessageLetterCell height.
void LettersViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(accountscreens::localized("title_letter_list"));
    addClearBtn();
    table_ = std::make_shared<platform::TableView>(
        Rect(0, kNavBarHeight, platform::Device::screenWidth(), platform::Device::screenHeight() - 64));
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table_->setRowHeight(MessageLetterCell::kHeight);
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    view()->addSubview(table_);
    bringNavBarToFront();
}

// Registered once for the controller's life; the token in observer_ keeps the observer in place.
void LettersViewController::viewDidLoad() {
    std::weak_ptr<LettersViewController> weak = self();
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        MsgManager::kUpdateMsgNotification, [weak](const platform::Notification&) {
            if (auto list = weak.lock()) list->reload();
        });
}

// The increment here is balanced by the decrement in viewWillDisappear.
void LettersViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    MsgManager::sharedInstance()->UICountIncrement();
    reload();
}

void LettersViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    MsgManager::sharedInstance()->UICountDecrement();
}

// With no signed-in user or no social database, the list becomes empty rather than keeping an
// earlier user's rows.
void LettersViewController::reload() {
    auto user = UserManager::currentUser();
    letters_ = user && user->socialDatabase() ? DBMsgTable::getAllMsgGroup(*user->socialDatabase()->queue())
                                              : std::vector<std::shared_ptr<DBMsgItem>>{};
    table_->reloadData();
}

std::shared_ptr<platform::TableViewCell> LettersViewController::cellForRow(platform::TableView& table,
                                                                         platform::IndexPath path) {
    // The conversation row of the message centre, whose check button never shows here.
    auto cell = std::dynamic_pointer_cast<MessageLetterCell>(table.dequeueReusableCell(MessageLetterCell::kIdentifier));
    // The closure passed to the cell always answers false, which keeps the check button hidden on
    // this screen.
    if (!cell) cell = platform::construct<MessageLetterCell>([] { return false; });
    const auto& letter = letters_.at(std::size_t(path.row));
    PixwellImageViewLoader::setImageWithURL(cell->letterPhoto(), letter->userIconUrl.value_or(""),
                                            platform::Image::named("common_photo.jpg", {29, 29}));
    cell->letterName()->setText(letter->userName.value_or(""));
    cell->letterContent()->setText(letter->content.value_or(""));
    cell->letterTime()->setText(TimeUtils::changeTimeStampToAutoStyle1Time(std::atof(letter->postTime.value_or("0").c_str())));
    auto user = UserManager::currentUser();
    // The unread marker is looked up in the database each time a row is shown, so it stays current
    // on scroll without a reload.
    cell->letterIcon()->setHidden(
        !(user && user->socialDatabase() &&
          DBMsgTable::hasNewMsg(letter->objUserID.value_or(""), *user->socialDatabase()->queue())));
    return cell;
}

// Deselects at once so the row does not stay highlighted. The conversation gets the other user's
// id and name; a missing value becomes the empty string.
void LettersViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    if (path.row < 0 || path.row >= static_cast<int>(letters_.size())) return;
    auto conversation = std::make_shared<LetterDetailViewController>();
    conversation->setObjUserID(letters_[std::size_t(path.row)]->objUserID.value_or(""));
    conversation->setObjUserName(letters_[std::size_t(path.row)]->userName.value_or(""));
    VLController::sharedInstance().pushViewController(conversation);
}
