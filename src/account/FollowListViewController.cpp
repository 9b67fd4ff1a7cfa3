/*
 * Base of both follow lists. loadData posts the list request, and every answer that arrives takes
 * the next generation number. Short answers are read in place; long ones are read on a serial
 * worker and then brought back to the main queue, where takeAnswer drops any answer whose
 * generation is no longer the latest. Each row shows a photo, a nickname and a relation button.
 * The button either follows at once or first asks for confirmation, depending on the subclass's
 * asksFirst. A successful change rewrites only a row that still holds the same uid and posts
 * kUpdateUserInfo, which makes observing lists reload.
 */
#include "account/FollowListViewController.h"

#include "account/AccountScreenSupport.h"
#include "account/FansTableCell.h"
#include "account/LoginViewController.h"
#include "common/UnreadableAnswer.h"
#include "services/UserManager.h"
#include "account/VLUserZoneViewController.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/ListCutNote.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TokenUrl.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/net/HttpClient.h"

using accountscreens::localized;
using accountscreens::relationCode;
using platform::Rect;

namespace {

bool hasUserInfo(const nlohmann::json& item) { return FollowListAnswer::isPerson(item); }

// An answer this short is read at once; a longer one (a list of tens of
// thousands of people) is read by a worker, since reading it and letting go
// of the list it replaces would hold the screen still.
constexpr std::size_t kReadInPlaceBytes = 64 * 1024;

const std::shared_ptr<platform::DispatchQueue>& readerQueue() {
    // One serial queue, made on first use, so long answers are read one at a time in the order
    // they arrived.
    static const auto queue = platform::DispatchQueue::serial("com.zorvek.follows.read");
    return queue;
}

void release(nlohmann::json items) {
    // An empty list has nothing to free. Otherwise the list moves into a block on the global
    // queue, and freeing a large list happens there instead of on the caller's queue.
    if (items.empty()) return;
    platform::DispatchQueue::global()->async([dropped = std::move(items)] {});
}

// A member of a service object, or null when the value is no object or lacks it.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
    // A static null, so a missing key can still be returned by reference; chained calls such as
    // member(member(item, "user_info"), "nickname") then give null, and textOf turns that null
    // into "".
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    auto found = object.find(key);
    return found == object.end() ? none : *found;
}

std::string textOf(const nlohmann::json& value) {
    // Strings come back as they are and integers in decimal ("uid": 42 gives "42"); anything else,
    // including null, floats and booleans, gives "".
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    return "";
}

}  // namespace

std::shared_ptr<FollowListViewController> FollowListViewController::self() {
    // shared_from_this yields the base type, so this casts it back; the controller must already be
    // owned by a shared_ptr.
    return std::static_pointer_cast<FollowListViewController>(shared_from_this());
}

void FollowListViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(listTitle());
    const double height = platform::Device::screenHeight();
    table_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, platform::Device::screenWidth(), height - 64));
    table_->setEmptyText(localized("label_list_empty"));
    table_->setAwaitingContent(true);  // until the service's list has come
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table_->setRowHeight(FansTableCell::kHeight);
    // The table holds the controller only weakly, as data source and as delegate, so it does not
    // keep the controller alive.
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    view()->addSubview(table_);
    bringNavBarToFront();
}

void FollowListViewController::viewDidLoad() {
    loadData();
    // afterFirstLoad runs as soon as the request has been sent, before any answer, and it still
    // runs when loadData went to the login screen instead.
    afterFirstLoad();
}

void FollowListViewController::startObserving() {
    std::weak_ptr<FollowListViewController> weak = self();
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(kUpdateUserInfo, [weak](const platform::Notification&) {
        // The observer holds only a weak reference, so a notification that arrives after the list
        // is gone does nothing.
        if (auto list = weak.lock()) list->loadData();
    });
}

void FollowListViewController::cancelRequest() {
    if (request_) request_->cancel();
    // Dropping the handle makes a second call do nothing.
    request_.reset();
}

void FollowListViewController::loadData() {
    auto user = UserManager::currentUser();
    if (!user) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    showLoadingWindow();
    // Set only when empty: the first load fixes it to the signed-in user's id, and later loads
    // keep that id.
    if (obj_uid_.empty()) obj_uid_ = user->userID();
    // Only one list request per controller is in flight at a time.
    cancelRequest();
    std::weak_ptr<FollowListViewController> weak = self();
    request_ = HttpUtils::doPost(
        webApiUrlWithToken(listPath(), user->token()), {{"uid", user->userID()}, {"obj_uid", obj_uid_}},
        [weak](std::string bytes) {
            auto list = weak.lock();
            if (!list) return;
            platform::DispatchQueue::main()->async([weak] {
                if (auto list = weak.lock()) list->hideLoadingWindow();
            });
            // Numbered when each answer arrives, not when its request is sent. Suppose a long
            // answer takes 1 and goes to the worker, and a reload's short answer then takes 2 and
            // is shown at once. When answer 1 comes back, 1 != 2, so it is dropped and its items
            // released.
            const auto generation = ++list->answerGeneration_;
            const auto reader = list->itemReader();
            // kReadInPlaceBytes is 65536: an answer of exactly that many bytes is read here, and
            // one of 65537 goes to the worker.
            if (bytes.size() <= kReadInPlaceBytes) return list->takeAnswer(generation, FollowListAnswer::read(bytes, reader));
            readerQueue()->async([weak, generation, reader, bytes = std::move(bytes)] {
                // The answer is held by a shared_ptr so the main-queue block can take it over; if
                // the list has gone by then, its items are still freed off the main queue.
                auto answer = std::make_shared<FollowListAnswer>(FollowListAnswer::read(bytes, reader));
                platform::DispatchQueue::main()->async([weak, generation, answer] {
                    if (auto list = weak.lock()) return list->takeAnswer(generation, std::move(*answer));
                    release(std::move(answer->items));
                });
            });
        },
        [weak](const platform::Error& error) {
            auto list = weak.lock();
            if (!list) return;
            list->hideLoadingWindow();
            list->showListState(false);
            HttpUtils::ShowAlertWithText(error.localizedDescription, list->view());
        });
}

void FollowListViewController::takeAnswer(unsigned long generation, FollowListAnswer answer) {
    if (generation != answerGeneration_) return release(std::move(answer.items));
    switch (answer.kind) {
        case FollowListAnswer::Kind::List:
            // The swap leaves the old list in answer.items, and release frees it away from this
            // queue.
            std::swap(items_, answer.items);
            release(std::move(answer.items));
            showListState(true);
            ListCutNote::show(*table_, answer.leftOut, items_.size(), view());
            table_->reloadData();
            break;
        case FollowListAnswer::Kind::NotLogin:
            // Existing rows stay as they are, behind the login screen.
            LoginViewController::goToLogin(shared_from_this());
            break;
        case FollowListAnswer::Kind::Unreadable:
            // The rows already shown are kept; showListState shows the failure text only when
            // there are none.
            showListState(false);
            UnreadableAnswer::show(view());
            break;
        case FollowListAnswer::Kind::Other:
            showListState(false);
            break;
    }
}

// The list's own words once an answer has come: empty, or that loading
// failed (a list that never came is no news that it is empty).
void FollowListViewController::showListState(bool loaded) {
    // With loaded true, the text becomes "label_list_empty". With loaded false and rows present,
    // the text is left alone, since the rows still show; with loaded false and no rows, it becomes
    // "label_load_fail".
    if (loaded || items_.empty()) table_->setEmptyText(localized(loaded ? "label_list_empty" : "label_load_fail"));
    table_->setAwaitingContent(false);
}

std::shared_ptr<platform::TableViewCell> FollowListViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<FansTableCell>(table.dequeueReusableCell(FansTableCell::kIdentifier));
    if (!cell) {
        cell = platform::construct<FansTableCell>();
        std::weak_ptr<FollowListViewController> weak = self();
        // The action is attached once, when the cell is first made; it reads the row from the
        // button's tag at tap time, since a reused cell moves between rows.
        cell->focusBtn()->addAction(platform::ControlEvent::TouchUpInside,
                                    [weak](const std::shared_ptr<platform::Control>& sender) {
                                        if (auto list = weak.lock()) list->focusBtnClick(sender->tag());
                                    });
    }
    // Retagged on every use, so the tag always names the row this cell last showed.
    cell->focusBtn()->setTag(path.row);
    const auto& item = items_.at(std::size_t(path.row));
    // Items from FollowListAnswer already pass this test, and relation changes keep user_info, so
    // this guards only against other item shapes.
    if (!hasUserInfo(item)) return cell;
    PixwellImageViewLoader::setImageWithURL(cell->photo(), textOf(member(item, "icon_url")),
                                            platform::Image::named("common_photo@2x.jpg", {44, 44}));
    cell->nickName()->setText(textOf(member(member(item, "user_info"), "nickname")));
    cell->showRelation(relationCode(member(item, "relationship")));
    return cell;
}

void FollowListViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    if (path.row < 0 || path.row >= static_cast<int>(items_.size())) return;
    const auto& item = items_[std::size_t(path.row)];
    if (!hasUserInfo(item)) return;
    std::shared_ptr<platform::Image> photo;
    // The photo already loaded in the row's cell is passed on, if that cell can be had; otherwise
    // photo stays null.
    if (auto cell = std::dynamic_pointer_cast<FansTableCell>(table.cellForRow(path))) photo = cell->photo()->image();
    const int code = relationCode(member(item, "relationship"));
    VLUserZoneViewController::goToVLUserZoneWithNamePhotoIsFollowed(
        textOf(member(member(item, "user_info"), "nickname")), textOf(member(item, "uid")),
        photo, code == 1 || code == 2);
}

void FollowListViewController::focusBtnClick(int row) {
    // The tag was set when the cell was last configured; it is checked against the current items_,
    // since the list may have been replaced since then.
    if (row < 0 || row >= static_cast<int>(items_.size()) || !items_[std::size_t(row)].is_object()) return;
    const int code = relationCode(member(items_[std::size_t(row)], "relationship"));
    if (code < 0 || code > 3) return;
    // Codes that need no confirmation send a follow at once; codes that do need it send an
    // unfollow, but only after confirmation.
    if (!asksFirst(code)) {
        sendRelationChange(row, true);
        return;
    }
    auto alert = std::make_shared<platform::AlertView>("", localized("label_confirm_unfollow"),
                                                       std::weak_ptr<platform::AlertViewDelegate>(),
                                                       localized("btn_cancel"),
                                                       std::vector<std::string>{localized("btn_ok")});
    // The row travels on the alert's tag and is read back when a button is clicked.
    alert->setTag(row);
    std::weak_ptr<FollowListViewController> weak = self();
    alert->onClick = [weak](platform::AlertView& shown, int index) {
        if (index == shown.cancelButtonIndex()) return;
        if (auto list = weak.lock()) list->sendRelationChange(shown.tag(), false);
    };
    alert->show();
}

void FollowListViewController::sendRelationChange(int row, bool follow) {
    auto user = UserManager::currentUser();
    if (!user) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    if (row < 0 || row >= static_cast<int>(items_.size())) return;
    // The uid is taken now so that the answer can later be matched against whatever row it then
    // lands on.
    const std::string objUid = textOf(member(items_[std::size_t(row)], "uid"));
    std::weak_ptr<FollowListViewController> weak = self();
    HttpUtils::doPost(
        webApiUrlWithToken(follow ? kFollowPath : kUnfollowPath, user->token()), {{"uid", user->userID()}, {"obj_uid", objUid}},
        [weak, row, follow, objUid](const std::string& bytes) {
            auto list = weak.lock();
            auto answer = ApiAnswer::parse(bytes);
            // Only a Success answer whose msg is exactly "success" changes anything.
            if (!list || answer.kind != ApiAnswer::Kind::Success || answer.msg != "success") return;
            // The list may have been reloaded meanwhile: only a row that still
            // holds the same user takes the change.
            if (row >= static_cast<int>(list->items_.size())) return;
            auto copy = list->items_[std::size_t(row)];
            if (!copy.is_object() || textOf(member(copy, "uid")) != objUid) return;
            // After a follow the relation becomes "1"; after an unfollow it becomes the subclass's
            // value ("3" for followers, "0" for following).
            copy["relationship"] = follow ? "1" : list->relationAfterUnfollow();
            list->items_[std::size_t(row)] = copy;
            list->table_->reloadRows({platform::IndexPath{0, row}});
            // Every observing list reloads on this notification, this one included while it is
            // observing.
            platform::NotificationCenter::defaultCenter().post(kUpdateUserInfo);
        },
        [weak](const platform::Error& error) {
            if (auto list = weak.lock()) HttpUtils::ShowAlertWithText(error.localizedDescription, list->view());
        });
}
