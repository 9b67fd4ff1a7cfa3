/*
 * Shows two lists, notices and letters, as tables side by side in a horizontally paged scroll view
 * that the user cannot scroll. The segmented control in the nav bar picks the page and scrolls to
 * it. Both lists come from the current user's social database. loadLists reads them on a global
 * queue and applies the results on the main queue. Other reads run in place, and each one bumps a
 * per-list counter so that an older background result arriving later is dropped for that list. The
 * edit button enters edit mode: the tab bar hides and a delete menu appears. Check buttons and the
 * menu set markToDelete, and deleting removes the marked items and reads the list back. Signed
 * out, both lists are emptied and the login gate is offered once per run.
 */
#include "account/VLMsgCenterViewController.h"

#include <cstdlib>

#include "account/AccountRoutes.h"
#include "account/AccountScreenSupport.h"
#include "account/DBMsgTable.h"
#include "account/DBNoticeTable.h"
#include "account/LetterDetailViewController.h"
#include "account/LoginViewController.h"
#include "account/MessageLetterCell.h"
#include "account/MessageTableViewCell.h"
#include "account/MsgManager.h"
#include "account/NoticeManager.h"
#include "common/UnreadableAnswer.h"
#include "services/UserManager.h"
#include "account/VLUserZoneViewController.h"
#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Font.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "kit/VLController.h"
#include "storage/SocialDatabase.h"

using accountscreens::localized;
using platform::Rect;

namespace {

// These page numbers match the segment indices; page 0 sits at x 0 and page 1 at x 320.
constexpr int kNoticePage = 0;
constexpr int kLetterPage = 1;

// The login gate is offered once per run of the program when the centre
// shows without a user.
bool& loginOffered() {
    // A function-local static, shared by every centre in the process; resetLoginOfferForTesting
    // clears it.
    static bool offered = false;
    return offered;
}

// Returns the items whose markToDelete is set, in list order. They are the same shared objects, so
// the removal calls receive the listed items themselves.
template <typename Item>
std::vector<std::shared_ptr<Item>> marked(const std::vector<std::shared_ptr<Item>>& items) {
    std::vector<std::shared_ptr<Item>> result;
    for (const auto& item : items)
        if (item->markToDelete) result.push_back(item);
    return result;
}

}  // namespace

void VLMsgCenterViewController::resetLoginOfferForTesting() { loginOffered() = false; }

std::shared_ptr<VLMsgCenterViewController> VLMsgCenterViewController::self() {
    return std::static_pointer_cast<VLMsgCenterViewController>(shared_from_this());
}

int VLMsgCenterViewController::currentPage() const {
    // Before loadView has created the segmented control, the notice page counts as current.
    return segmentedControl_ && segmentedControl_->selectedSegmentIndex() == kLetterPage ? kLetterPage : kNoticePage;
}

const std::shared_ptr<platform::TableView>& VLMsgCenterViewController::currentTable() const {
    return currentPage() == kLetterPage ? letterTableView_ : notifyTableView_;
}

const std::shared_ptr<VLDeleteMenu>& VLMsgCenterViewController::currentMenu() const {
    return currentPage() == kLetterPage ? letterDeleteMenu_ : notifyDeleteMenu_;
}

// Gives a page's table frame. For example, a 568-point screen gives 456-point tables inside a
// 504-point content view.
Rect VLMsgCenterViewController::pageFrame(int page) const {
    return Rect(page == kLetterPage ? 320 : 0, 0, 320, platform::Device::screenHeight() - 112);
}

void VLMsgCenterViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(title());
    std::weak_ptr<VLMsgCenterViewController> weak = self();

    segmentedControl_ = std::make_shared<platform::SegmentedControl>(
        std::vector<std::string>{localized("label_notify"), localized("label_chat")}, Rect(94, 27, 132, 30));
    segmentedControl_->setSelectedSegmentIndex(kNoticePage);
    segmentedControl_->addAction(platform::ControlEvent::ValueChanged, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto centre = weak.lock()) centre->segmentedAction();
    });
    navBar()->addSubview(segmentedControl_);
    if (titleLabel()) titleLabel()->setHidden(true);

    // The edit button's title switches between edit and cancel in refreshNavButtons.
    editButton_ = std::make_shared<platform::Button>(Rect(270, 20, 50, 44));
    editButton_->setTitle(localized("local_edit"));
    editButton_->setTitleColor(rgb(37, 159, 244));
    editButton_->titleLabel()->setFont(platform::Font::boldSystem(14));
    editButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto centre = weak.lock()) centre->msgDeleteBtnClick();
    });
    navBar()->addSubview(editButton_);

    const double width = platform::Device::screenWidth();
    const double height = platform::Device::screenHeight();
    contentSv_ = std::make_shared<platform::ScrollView>(Rect(0, kNavBarHeight, width, height - 64));
    contentSv_->setPagingEnabled(true);
    contentSv_->setContentSize({width * 2, height - 64});
    contentSv_->setBounces(false);
    contentSv_->setScrollsToTop(false);
    contentSv_->setShowsHorizontalScrollIndicator(false);
    contentSv_->setShowsVerticalScrollIndicator(false);
    // User scrolling is off, so pages change only through segmentedAction.
    contentSv_->setScrollEnabled(false);
    contentSv_->setBackgroundColor(rgb(237, 237, 237));
    view()->addSubview(contentSv_);

    // Both tables share this centre as data source and delegate. Each table method tells them
    // apart by comparing the table's address with the two members.
    auto makeTable = [&](int page, double rowHeight, bool scrollsToTop) {
        auto table = std::make_shared<platform::TableView>(pageFrame(page));
        table->setBackgroundColor(platform::Color::clear());
        table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        table->setScrollsToTop(scrollsToTop);
        table->setRowHeight(rowHeight);
        table->setEmptyText(localized("label_list_empty"));
        table->setAwaitingContent(true);  // until the local read has answered
        table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
        table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
        contentSv_->addSubview(table);
        return table;
    };
    notifyTableView_ = makeTable(kNoticePage, MessageTableViewCell::kHeight, true);
    letterTableView_ = makeTable(kLetterPage, MessageLetterCell::kHeight, false);
    // One 44-point delete menu per page, placed at the content view's full height, which is just
    // below its visible area. The menus sit at x 0 and x 320 so each stays under its own table.
    const double barTop = contentSv_->frame().height();
    notifyDeleteMenu_ = platform::construct<VLDeleteMenu>(Rect(0, barTop, 320, 44));
    letterDeleteMenu_ = platform::construct<VLDeleteMenu>(Rect(320, barTop, 320, 44));
    for (const auto& menu : {notifyDeleteMenu_, letterDeleteMenu_}) {
        menu->setDelegate(std::weak_ptr<VLDeleteMenuDelegate>(self()));
        contentSv_->addSubview(menu);
    }
    hideBackButton();
    bringNavBarToFront();
}

// Three observers are kept as members. Each handler reaches the centre only through a weak
// pointer.
void VLMsgCenterViewController::viewDidLoad() {
    std::weak_ptr<VLMsgCenterViewController> weak = self();
    msgObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        MsgManager::kUpdateMsgNotification, [weak](const platform::Notification&) {
            if (auto centre = weak.lock()) centre->onMsgUpdate();
        });
    noticesSettledObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        NoticeManager::kNoticesSettledNotification, [weak](const platform::Notification&) {
            if (auto centre = weak.lock()) centre->onNoticesSettled();
        });
    // The centre offers the sign-in itself and stays on view under it: the
    // user who signs in expects his lists here, not after leaving the tab.
    userObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        LoginViewController::kUpdateUserInfoNotification, [weak](const platform::Notification&) {
            // Only the user change is posted onward to the main queue; the other two handlers call
            // into the centre directly.
            platform::DispatchQueue::main()->async([weak] {
                if (auto centre = weak.lock()) centre->onUserChanged();
            });
        });
}

// A sign-out is ignored here; the next viewWillAppear clears the lists and offers the login.
void VLMsgCenterViewController::onUserChanged() {
    if (!UserManager::currentUser()) return;
    // Waiting again, as on coming into view: the read (and for notices the
    // poller's first round for this user) says what the lists hold.
    notifyTableView_->setAwaitingContent(true);
    letterTableView_->setAwaitingContent(true);
    loadLists();
}

void VLMsgCenterViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    // Paired with UICountDecrement in viewWillDisappear, so the count stays balanced across appear
    // and disappear pairs.
    MsgManager::sharedInstance()->UICountIncrement();
    auto user = UserManager::currentUser();
    if (user) {
        loadLists();
        return;
    }
    // Signed out there is no read to wait for: nobody's messages are here,
    // not even those of an account that signed out while the centre stayed
    // in its tab.
    notifyArr_.clear();
    letterArr_.clear();
    notifyTableView_->setAwaitingContent(false);
    letterTableView_->setAwaitingContent(false);
    notifyTableView_->reloadData();
    letterTableView_->reloadData();
    // Only the first signed-out appearance in a run opens the login; later ones just show the
    // empty lists.
    if (!loginOffered()) {
        loginOffered() = true;
        LoginViewController::goToLogin(shared_from_this());
    }
}

void VLMsgCenterViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    MsgManager::sharedInstance()->UICountDecrement();
}

// Without a user or a database it returns at once and leaves the tables' waiting state as it was.
void VLMsgCenterViewController::loadLists() {
    auto user = UserManager::currentUser();
    if (!user || !user->socialDatabase()) return;
    auto database = user->socialDatabase();
    // Handed to the queue, not waited for: the reads below follow it on the
    // same queue and see it, and a heavy user's notices are marked without
    // holding the window.
    DBNoticeTable::markAllNoticeReadWithoutWaiting(database->queue());
    std::weak_ptr<VLMsgCenterViewController> weak = self();
    const std::string uid = user->userID();
    // Each list's counter is bumped and the new value captured; a result is applied only if the
    // counter is still unchanged when it arrives. For example, loadLists captures 5, onMsgUpdate
    // then makes lettersRead_ 6, and the late answer sees 5 ≠ 6 and keeps the newer letters.
    const auto lettersRead = ++lettersRead_;
    const auto noticesRead = ++noticesRead_;
    // The database pointer is captured, so the read finishes against the same database even if the
    // user changes in the meantime.
    platform::DispatchQueue::global()->async([weak, database, uid, lettersRead, noticesRead] {
        auto notices = DBNoticeTable::loadAllPulledNotices(*database->queue());
        auto letters = DBMsgTable::getAllMsgGroup(*database->queue());
        platform::DispatchQueue::main()->async([weak, uid, lettersRead, noticesRead, notices = std::move(notices),
                                                letters = std::move(letters)] {
            auto centre = weak.lock();
            if (!centre) return;
            // Notices the poller's round settled and letters a poll stored,
            // read again meanwhile, are newer than this read.
            if (noticesRead == centre->noticesRead_) {
                centre->notifyArr_ = notices;
                // No notice fetched yet is no word on the list while the
                // poller's first round for this user is still on its way.
                centre->notifyTableView_->setAwaitingContent(notices.empty() &&
                                                             !NoticeManager::sharedInstance()->hasSettled(uid));
            }
            if (lettersRead == centre->lettersRead_) centre->letterArr_ = letters;
            // The letter page stops waiting and both tables reload even when a result was dropped
            // as stale; the kept arrays are what they show.
            centre->letterTableView_->setAwaitingContent(false);
            centre->notifyTableView_->reloadData();
            centre->letterTableView_->reloadData();
        });
    });
}

// Reads the letters again and bumps lettersRead_, so a loadLists answer still on its way keeps its
// notices but drops its letters.
void VLMsgCenterViewController::onMsgUpdate() {
    auto user = UserManager::currentUser();
    if (!user || !user->socialDatabase()) return;
    ++lettersRead_;
    letterArr_ = DBMsgTable::getAllMsgGroup(*user->socialDatabase()->queue());
    letterTableView_->reloadData();
}

void VLMsgCenterViewController::onNoticesSettled() {
    // Only a page that is still waiting for its first notices fills here;
    // a list already shown is renewed when the centre comes into view again.
    if (!notifyTableView_ || !notifyTableView_->isAwaitingContent()) return;
    // Bumping noticesRead_ makes a loadLists answer still in flight leave the notices read here in
    // place.
    auto user = UserManager::currentUser();
    if (!user || !user->socialDatabase()) return;
    ++noticesRead_;
    notifyArr_ = DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue());
    notifyTableView_->setAwaitingContent(false);
    notifyTableView_->reloadData();
}

// Re-reads only the list of the page on show, and bumps only that list's counter.
void VLMsgCenterViewController::reloadCurrentList() {
    auto user = UserManager::currentUser();
    if (!user || !user->socialDatabase()) return;
    if (currentPage() == kLetterPage) {
        ++lettersRead_;
        letterArr_ = DBMsgTable::getAllMsgGroup(*user->socialDatabase()->queue());
        letterTableView_->reloadData();
    } else {
        ++noticesRead_;
        notifyArr_ = DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue());
        notifyTableView_->reloadData();
    }
}

void VLMsgCenterViewController::showText(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

// --- tables ----------------------------------------------------------------------------

int VLMsgCenterViewController::numberOfRows(platform::TableView& table, int) {
    // Any table other than the letter table is counted from notifyArr_.
    return static_cast<int>(&table == letterTableView_.get() ? letterArr_.size() : notifyArr_.size());
}

std::optional<double> VLMsgCenterViewController::heightForRow(platform::TableView& table, platform::IndexPath) {
    return &table == letterTableView_.get() ? MessageLetterCell::kHeight : MessageTableViewCell::kHeight;
}

std::shared_ptr<platform::TableViewCell> VLMsgCenterViewController::cellForRow(platform::TableView& table,
                                                                             platform::IndexPath path) {
    std::weak_ptr<VLMsgCenterViewController> weak = self();
    // The cell receives this lambda rather than a copy of the flag, so it can read the centre's
    // current edit state later. The lambda is weak, so cells never keep the centre alive.
    auto editMode = [weak] {
        auto centre = weak.lock();
        return centre && centre->editMode_;
    };
    const auto placeholder = platform::Image::named("common_photo.jpg", {44, 44});
    if (&table == notifyTableView_.get()) {
        // A recycled cell of the other type casts to null and leads to a new cell.
        auto cell = std::dynamic_pointer_cast<MessageTableViewCell>(table.dequeueReusableCell(MessageTableViewCell::kIdentifier));
        if (!cell) {
            cell = platform::construct<MessageTableViewCell>(editMode);
            // The check handler is attached only when a cell is created, so a reused cell never
            // gets a second one. The row comes from the tag, which is set again on every reuse.
            cell->msgCheck()->addAction(platform::ControlEvent::TouchUpInside,
                                        [weak](const std::shared_ptr<platform::Control>& sender) {
                                            if (auto centre = weak.lock()) centre->notifyTableViewCheckBtnClick(sender->tag());
                                        });
        }
        // at() throws for a row past the end of the list.
        const auto& notice = notifyArr_.at(std::size_t(path.row));
        PixwellImageViewLoader::setImageWithURL(cell->msgImage(), notice->iconUrl.value_or(""), placeholder);
        cell->msgContent()->setText(notice->userName.value_or(""));
        cell->msgType()->setText(notice->getTypeText());
        // A missing time becomes "0". std::atof also yields 0 for text that is not a number, so
        // such rows show the time for a timestamp of 0.
        cell->msgTime()->setText(TimeUtils::changeTimeStampToAutoStyle1Time(std::atof(notice->postTime.value_or("0").c_str())));
        cell->msgCheck()->setTag(path.row);
        cell->checked(notice->markToDelete);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MessageLetterCell>(table.dequeueReusableCell(MessageLetterCell::kIdentifier));
    if (!cell) {
        cell = platform::construct<MessageLetterCell>(editMode);
        cell->letterCheck()->addAction(platform::ControlEvent::TouchUpInside,
                                       [weak](const std::shared_ptr<platform::Control>& sender) {
                                           if (auto centre = weak.lock()) centre->letterTableViewCheckBtnClick(sender->tag());
                                       });
    }
    const auto& letter = letterArr_.at(std::size_t(path.row));
    PixwellImageViewLoader::setImageWithURL(cell->letterPhoto(), letter->userIconUrl.value_or(""), placeholder);
    cell->letterName()->setText(letter->userName.value_or(""));
    cell->letterContent()->setText(letter->content.value_or(""));
    cell->letterTime()->setText(TimeUtils::changeTimeStampToAutoStyle1Time(std::atof(letter->postTime.value_or("0").c_str())));
    auto user = UserManager::currentUser();
    // The unread mark is looked up in the database for every cell shown; signed out, it stays
    // hidden.
    const bool unread = user && user->socialDatabase() &&
                        DBMsgTable::hasNewMsg(letter->objUserID.value_or(""), *user->socialDatabase()->queue());
    cell->letterIcon()->setHidden(!unread);
    cell->letterCheck()->setTag(path.row);
    cell->checked(letter->markToDelete);
    return cell;
}

// The row is deselected at once. Rows beyond the current arrays are ignored, for example after a
// list was read back shorter.
void VLMsgCenterViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    if (&table == letterTableView_.get()) {
        if (path.row >= static_cast<int>(letterArr_.size())) return;
        const auto& letter = letterArr_[std::size_t(path.row)];
        auto conversation = std::make_shared<LetterDetailViewController>();
        conversation->setObjUserID(letter->objUserID.value_or(""));
        conversation->setObjUserName(letter->userName.value_or(""));
        // The conversation is pushed through the shared VLController rather than this screen's own
        // navigation controller.
        VLController::sharedInstance().pushViewController(conversation);
        return;
    }
    if (path.row < static_cast<int>(notifyArr_.size())) openNotice(*notifyArr_[std::size_t(path.row)]);
}

// Type 3 opens the user zone at once and needs no sign-in. Types 2, 4 and 5 load one task, and 1
// and 6 load one feed; both need a signed-in user. Any other type does nothing.
void VLMsgCenterViewController::openNotice(const DBNoticeItem& notice) {
    const int type = notice.noticeType;
    if (type == 3) {
        VLUserZoneViewController::goToVLUserZoneWithNameIconUrl(notice.userName.value_or(""),
                                                                notice.userID.value_or(""), notice.iconUrl);
        return;
    }
    const bool task = type == 2 || type == 4 || type == 5;
    const bool feed = type == 1 || type == 6;
    if (!task && !feed) return;
    auto user = UserManager::currentUser();
    if (!user) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    std::weak_ptr<VLMsgCenterViewController> weak = self();
    auto fail = [weak](const platform::Error& error) {
        if (auto centre = weak.lock()) centre->showText(error.localizedDescription);
    };
    if (task) {
        // The id and the token travel in the query, while uid goes in the POST body.
        const std::string url = AppSettings::webApiUrl(kOneTaskPath) + "?" +
                                HttpUtils::queryString({{"aid", notice.dataID1.value_or("")}, {"token", user->token()}});
        HttpUtils::doPost(
            url, {{"uid", user->userID()}},
            [weak](const std::string& bytes) {
                auto centre = weak.lock();
                if (!centre) return;
                // An empty or unparsable reply shows UnreadableAnswer's text, with the
                // load-failure message as the fallback.
                auto item = bytes.empty() ? nullptr : JsonUtils::parseSingleTaskFromData(bytes);
                if (!item) {
                    centre->showText(UnreadableAnswer::textFor(bytes, localized("label_load_fail")));
                    return;
                }
                AppServices::shared().openTaskDetail(item);
            },
            fail);
        return;
    }
    // The feed is fetched with a GET carrying the feed id and the user's id as obj_uid.
    const std::string url =
        AppSettings::webApiUrl(kOneFeedPath) + "?" +
        HttpUtils::queryString({{"fid", notice.dataID1.value_or("")}, {"obj_uid", user->userID()}});
    HttpUtils::doGet(
        url,
        [weak](const std::string& bytes) {
            auto centre = weak.lock();
            if (!centre) return;
            auto item = bytes.empty() ? nullptr : JsonUtils::parseSingleFeedFromDataV1(bytes);
            if (!item) {
                centre->showText(UnreadableAnswer::textFor(bytes, localized("label_load_fail")));
                return;
            }
            AccountRoutes::shared().openFeed(item);
        },
        fail);
}

// Removes the one row swiped for deletion. If the removal fails an alert is shown, but the list is
// read back anyway, so the table shows what actually remains. Bumping the counter keeps a pending
// loadLists answer from bringing the row back.
void VLMsgCenterViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle,
                                                   platform::IndexPath path) {
    auto user = UserManager::currentUser();
    if (!user || !user->socialDatabase()) return;
    if (&table == letterTableView_.get()) {
        if (path.row >= static_cast<int>(letterArr_.size())) return;
        if (!DBMsgTable::removeMsgsByObjUserID({letterArr_[std::size_t(path.row)]}, *user->socialDatabase()->queue()))
            NotKeptAlert::change(view());
        ++lettersRead_;
        letterArr_ = DBMsgTable::getAllMsgGroup(*user->socialDatabase()->queue());
        letterTableView_->reloadData();
    } else {
        if (path.row >= static_cast<int>(notifyArr_.size())) return;
        if (!DBNoticeTable::removeNotices({notifyArr_[std::size_t(path.row)]}, *user->socialDatabase()->queue()))
            NotKeptAlert::change(view());
        ++noticesRead_;
        notifyArr_ = DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue());
        notifyTableView_->reloadData();
    }
}

// --- edit mode ---------------------------------------------------------------------------

void VLMsgCenterViewController::segmentedAction() {
    // Animates to the selected page; the content view cannot be scrolled by hand.
    contentSv_->scrollRectToVisible(pageFrame(currentPage()), true);
}

void VLMsgCenterViewController::refreshNavButtons() {
    editButton_->setTitle(localized(editMode_ ? "btn_cancel" : "local_edit"));
}

// Passes the menu the marked and total counts of the page on show; for example, 3 of 10 notices
// marked gives setSelectCount(3, 10).
void VLMsgCenterViewController::refreshDeleteCount() {
    unsigned selected = 0, total = 0;
    if (currentPage() == kLetterPage) {
        total = unsigned(letterArr_.size());
        selected = unsigned(marked(letterArr_).size());
    } else {
        total = unsigned(notifyArr_.size());
        selected = unsigned(marked(notifyArr_).size());
    }
    currentMenu()->setSelectCount(selected, total);
}

// In edit mode this button leaves it. Otherwise an open swipe confirmation or editing table is
// dismissed first, and an empty list does nothing. Only after that does edit mode begin.
void VLMsgCenterViewController::msgDeleteBtnClick() {
    if (editMode_) {
        leaveEditMode();
        return;
    }
    const auto& table = currentTable();
    if (table->deleteConfirmationRow() || table->isEditing()) {
        table->hideDeleteConfirmation();
        table->setEditing(false, true);
        return;
    }
    const bool empty = currentPage() == kLetterPage ? letterArr_.empty() : notifyArr_.empty();
    if (empty) return;
    editMode_ = true;
    // The segments are locked so the page cannot change mid-edit; leaveEditMode and
    // onDeleteButtonClicked therefore still see the page that was edited.
    segmentedControl_->setEnabled(false);
    refreshDeleteCount();
    refreshNavButtons();
    table->setEditing(true, true);
    std::weak_ptr<VLMsgCenterViewController> weak = self();
    std::weak_ptr<platform::TableView> weakTable = table;
    std::weak_ptr<VLDeleteMenu> weakMenu = currentMenu();
    auto showBar = [weak, weakTable, weakMenu] {
        // Edit mode left while the tab bar went away: the menu stays down.
        auto centre = weak.lock();
        auto menu = weakMenu.lock();
        if (!centre || !centre->editMode_ || !menu) return;
        menu->showAbove(weakTable.lock());
    };
    // Without a tab controller delegate the menu appears straight away.
    if (auto tabs = delegate())
        tabs->hiddenTabBar(true, showBar);
    else
        showBar();
}

// Does nothing outside edit mode. The page is captured now, so the restore step uses the edited
// page's frame later.
void VLMsgCenterViewController::leaveEditMode() {
    if (!editMode_) return;
    editMode_ = false;
    segmentedControl_->setEnabled(true);
    refreshNavButtons();
    const auto& table = currentTable();
    table->setEditing(false, true);
    const int page = currentPage();
    std::weak_ptr<VLMsgCenterViewController> weak = self();
    std::weak_ptr<platform::TableView> weakTable = table;
    currentMenu()->hideBelow(
        table, [weak, weakTable, page](bool finished) {
            // Edit mode entered again during the slide: the tab bar stays away.
            auto centre = weak.lock();
            if (!finished || !centre || centre->editMode_) return;
            auto restore = [weak, weakTable, page] {
                auto centre = weak.lock();
                auto table = weakTable.lock();
                // The table's resting page frame is restored only once the tab bar is back and
                // edit mode is still off.
                if (centre && table && !centre->editMode_) table->setFrame(centre->pageFrame(page));
            };
            if (auto tabs = centre->delegate())
                tabs->hiddenTabBar(false, restore);
            else
                restore();
        });
}

// The row comes from the check button's tag. The bounds check drops a tag left over from a longer
// list; otherwise it toggles the mark and redraws just that row.
void VLMsgCenterViewController::notifyTableViewCheckBtnClick(int row) {
    if (row < 0 || row >= static_cast<int>(notifyArr_.size())) return;
    notifyArr_[std::size_t(row)]->markToDelete = !notifyArr_[std::size_t(row)]->markToDelete;
    notifyTableView_->reloadRows({platform::IndexPath{0, row}}, false);
    refreshDeleteCount();
}

void VLMsgCenterViewController::letterTableViewCheckBtnClick(int row) {
    if (row < 0 || row >= static_cast<int>(letterArr_.size())) return;
    letterArr_[std::size_t(row)]->markToDelete = !letterArr_[std::size_t(row)]->markToDelete;
    letterTableView_->reloadRows({platform::IndexPath{0, row}}, false);
    refreshDeleteCount();
}

// Sets every item on the current page to the same mark, then reloads and refreshes the menu's
// count.
void VLMsgCenterViewController::markAll(bool mark) {
    if (currentPage() == kLetterPage) {
        for (auto& letter : letterArr_) letter->markToDelete = mark;
        letterTableView_->reloadData();
    } else {
        for (auto& notice : notifyArr_) notice->markToDelete = mark;
        notifyTableView_->reloadData();
    }
    refreshDeleteCount();
}

void VLMsgCenterViewController::onSelectAllButtonClicked(VLDeleteMenu&) { markAll(true); }
void VLMsgCenterViewController::onDeselectAllButtonClicked(VLDeleteMenu&) { markAll(false); }

// Leaves edit mode first, but the marks stay on the items and the page stays the same, so the
// count below still sees them. With nothing marked it shows a message and deletes nothing.
void VLMsgCenterViewController::onDeleteButtonClicked(VLDeleteMenu&) {
    leaveEditMode();
    auto user = UserManager::currentUser();
    const bool letters = currentPage() == kLetterPage;
    const std::size_t count = letters ? marked(letterArr_).size() : marked(notifyArr_).size();
    if (count == 0) {
        showText(localized("label_nothing_selected"));
        return;
    }
    if (!user || !user->socialDatabase()) return;
    // All marked items go to one removal call for the page's list.
    const bool removed = letters ? DBMsgTable::removeMsgsByObjUserID(marked(letterArr_), *user->socialDatabase()->queue())
                                 : DBNoticeTable::removeNotices(marked(notifyArr_), *user->socialDatabase()->queue());
    // Said once for the lot; the list read back shows what stayed.
    if (!removed) NotKeptAlert::change(view());
    // Reads the current list back and bumps its counter, so rows that were not removed reappear
    // and a stale background read is dropped.
    reloadCurrentList();
}
