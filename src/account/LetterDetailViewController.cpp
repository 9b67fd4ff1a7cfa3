/*
 * Shows the letters exchanged with one other user, read from the signed-in user's social database,
 * and sends new ones over HTTP. The conversation is read again on each appear and after every
 * MsgManager update notification, and the table is then scrolled to the newest letter. A send goes
 * through SendGuard, which decides on each tap whether to post, read the list again or do nothing.
 * SentText records the words sent and how many of the user's own letters already said them, so a
 * later reread can tell whether the letter arrived. While the screen is on view, the send bar and
 * the table follow the keyboard.
 */
#include "account/LetterDetailViewController.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "account/AccountScreenSupport.h"
#include "account/DBMsgTable.h"
#include "account/LoginViewController.h"
#include "account/MessageCell.h"
#include "account/MsgManager.h"
#include "services/UserManager.h"
#include "account/VLUserZoneViewController.h"
#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TextLimit.h"
#include "common/TimeUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/DevicePixels.h"
#include "platform/ui/Painter.h"
#include "kit/ShellColors.h"
#include "storage/SocialDatabase.h"

using accountscreens::localized;
using platform::Rect;

namespace {
// Analytics event recorded once for each letter that sendLetter actually posts.
constexpr const char* kSendEvent = "send_message";
}

// shared_from_this needs the controller to be owned by a shared_ptr already, so none of the
// methods that call this may run before that.
std::shared_ptr<LetterDetailViewController> LetterDetailViewController::self() {
    return std::static_pointer_cast<LetterDetailViewController>(shared_from_this());
}

// Measures at the 13-point system font within the bubble's 150-point text width, then rounds both
// sides up to whole device pixels. A letter with no content, or empty content, gives 0 x 0, so
// heightForRow makes its row 55 high.
platform::Size LetterDetailViewController::textSize(const DBMsgItem& letter) {
    if (!letter.content || letter.content->empty()) return {0, 0};
    const auto size = platform::measureText(*letter.content, platform::Font::system(13), 150, 0, platform::kTallestMeasuredText);
    return {platform::ceilToDevicePixels(size.width), platform::ceilToDevicePixels(size.height)};
}

// The table fills the space between the nav bar and a send bar kBarHeight high. For example, on a
// 568-point screen the table is 568 - 64 - 47 = 457 high, and the bar starts right where the table
// ends.
void LetterDetailViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(objUserName_);
    const double top = kNavBarHeight;
    const double height = platform::Device::screenHeight();
    messageTb_ = std::make_shared<platform::TableView>(Rect(0, top, 320, height - 64 - kBarHeight));
    messageTb_->setBackgroundColor(platform::Color::clear());
    messageTb_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // The table is given the controller only through weak pointers, so it does not keep the
    // controller alive.
    messageTb_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    messageTb_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    view()->addSubview(messageTb_);

    postBar_ = std::make_shared<platform::View>(Rect(0, top + height - 64 - kBarHeight, 320, kBarHeight));
    postBar_->setBackgroundColor(platform::Color::white());
    auto frame = std::make_shared<platform::View>(Rect(8, 8, 256, 31));
    frame->setBorderWidth(1);
    frame->setBorderColor(rgb(203, 215, 218));
    postTextField_ = std::make_shared<platform::TextField>(Rect(10, 0, 236, 31));
    postTextField_->setPlaceholder(localized("label_input"));
    postTextField_->setBackgroundColor(platform::Color::white());
    postTextField_->setReturnKeyType(platform::ReturnKeyType::Done);
    postTextField_->setFont(platform::Font::system(15));
    postTextField_->setTextColor(platform::Color::gray(0.5));
    postTextField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
    frame->addSubview(postTextField_);
    postBar_->addSubview(frame);
    postBtn_ = std::make_shared<platform::Button>(Rect(272, 8, 40, 31));
    postBtn_->setImage(platform::Image::named("letter_send1", {40, 31}));
    postBtn_->setImage(platform::Image::named("letter_send2", {40, 31}), platform::ControlState::Highlighted);
    // The button shows only a picture; its words let a driver (or a reader) find it.
    postBtn_->setAccessibilityLabel(localized("btn_send"));
    // The action captures a weak pointer: the button sits in this controller's view, so a strong
    // capture would keep the controller alive through its own button.
    std::weak_ptr<LetterDetailViewController> weak = self();
    postBtn_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto page = weak.lock()) page->send();
    });
    postBar_->addSubview(postBtn_);
    // The guard is given the send button; send() asks the guard's state and its tap result on each
    // press.
    sendGuard_.attach(postBtn_);
    view()->addSubview(postBar_);
    bringNavBarToFront();
}

// The update observer stays registered for as long as msgObserver_ holds its token, even while the
// screen is hidden. The keyboard observer, by contrast, is dropped in viewWillDisappear.
void LetterDetailViewController::viewDidLoad() {
    commentArr_.clear();
    std::weak_ptr<LetterDetailViewController> weak = self();
    msgObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        MsgManager::kUpdateMsgNotification, [weak](const platform::Notification&) {
            if (auto page = weak.lock()) page->onMsgUpdate();
        });
}

// On each appear, the conversation is read again and this screen counts as one MsgManager UI on
// view. viewWillDisappear takes that count back. The other user's letters are marked read in the
// database, and the bar starts following the keyboard.
void LetterDetailViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    reloadConversation();
    MsgManager::sharedInstance()->UICountIncrement();
    if (auto user = UserManager::currentUser(); user && user->socialDatabase())
        DBMsgTable::markAllAsRead(objUserID_, *user->socialDatabase()->queue());
    std::weak_ptr<LetterDetailViewController> weak = self();
    keyboardObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Keyboard::kWillChangeFrameNotification, [weak](const platform::Notification& note) {
            if (auto page = weak.lock()) page->keybodyFrameChanged(note);
        });
}

// Scrolls once the screen is on view, so the conversation opens at its newest letter.
void LetterDetailViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    scrollToBottom();
}

// Balances the increment made in viewWillAppear. Dropping the keyboard token stops a hidden screen
// from moving its bar.
void LetterDetailViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    MsgManager::sharedInstance()->UICountDecrement();
    keyboardObserver_.reset();
}

// With no signed-in user or no social database, the list becomes empty rather than keeping old
// letters. messageTb_ is still null before loadView.
void LetterDetailViewController::reloadConversation() {
    auto user = UserManager::currentUser();
    commentArr_ = user && user->socialDatabase()
                      ? DBMsgTable::getConversation(objUserID_, *user->socialDatabase()->queue())
                      : std::vector<std::shared_ptr<DBMsgItem>>{};
    if (messageTb_) messageTb_->reloadData();
}

// layoutIfNeeded runs first so that contentSize counts rows that were just reloaded. The offset
// puts the last row at the table's bottom edge: 900 points of content in a 457-point table scrolls
// to 443. Content that fits is not scrolled.
void LetterDetailViewController::scrollToBottom() {
    if (!messageTb_) return;
    messageTb_->layoutIfNeeded();
    const double contentHeight = messageTb_->contentSize().height;
    const double tableHeight = messageTb_->frame().height();
    if (contentHeight > tableHeight) messageTb_->setContentOffset({0, contentHeight - tableHeight}, false);
}

// The work moves to the main queue before it touches the table. The weak capture makes an update
// that arrives after the screen is gone do nothing.
void LetterDetailViewController::onMsgUpdate() {
    std::weak_ptr<LetterDetailViewController> weak = self();
    platform::DispatchQueue::main()->async([weak] {
        auto page = weak.lock();
        if (!page) return;
        page->reloadConversation();
        page->scrollToBottom();
    });
}

// frameChange gives nothing for a note without a usable frame, and such a note is ignored. The bar
// is placed right on top of the keyboard: a keyboard top of 352 with a 47-high bar puts the bar at
// 305. The table's height becomes 305 minus its own top, so it ends where the bar begins. Once the
// animation is done, the list is scrolled to its newest letter again.
void LetterDetailViewController::keybodyFrameChanged(const platform::Notification& note) {
    auto move = platform::Keyboard::frameChange(note);
    if (!move) return;
    const double duration = move->duration;
    const double newTop = move->top - postBar_->frame().height();
    std::weak_ptr<LetterDetailViewController> weak = self();
    platform::View::animate(
        duration,
        [weak, newTop] {
            auto page = weak.lock();
            if (!page) return;
            Rect bar = page->postBar_->frame();
            page->postBar_->setFrame(Rect(bar.minX(), newTop, bar.width(), bar.height()));
            Rect table = page->messageTb_->frame();
            page->messageTb_->setFrame(Rect(table.minX(), table.minY(), table.width(), newTop - table.minY()));
        },
        [weak](bool) {
            if (auto page = weak.lock()) page->scrollToBottom();
        });
}

void LetterDetailViewController::showText(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

// A tap while signed out presents the login screen instead. An empty field is refused only while
// the guard is Ready. In other states, an empty tap still reaches the guard, which may answer with
// a reread or with nothing.
void LetterDetailViewController::send() {
    auto user = UserManager::currentUser();
    if (!user) {
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    const std::string text = postTextField_->text();
    if (text.empty() && sendGuard_.state() == SendGuard::State::Ready) {
        showText(localized("label_invalid_content"));
        return;
    }
    switch (sendGuard_.tap()) {
        case SendGuard::Tap::Send: sendLetter(text); break;
        case SendGuard::Tap::Reread: readConversationAgain(); break;
        case SendGuard::Tap::Nothing: break;
    }
}

// If the user signed out since the tap, the guard is told the send was answered, so it does not
// stay waiting. begin stores the words together with how many of the user's own letters already
// say them; that count is what a later reread compares against. The token goes in the query
// string, and the sender, the words and the other user go in the form body.
void LetterDetailViewController::sendLetter(const std::string& text) {
    auto user = UserManager::currentUser();
    if (!user) return sendGuard_.answered();
    AnalyticsUtils::event(kSendEvent);
    sentText_.begin(text, ownLettersSaying(text));
    const std::string url =
        AppSettings::webApiUrl(kSendPath) + "?" + HttpUtils::queryString({{"token", user->token()}});
    std::weak_ptr<LetterDetailViewController> weak = self();
    HttpUtils::doPost(
        url, {{"uid", user->userID()}, {"contents", text}, {"obj_uid", objUserID_}},
        [weak](const std::string& bytes) {
            auto page = weak.lock();
            if (!page) return;
            // An empty body, or one that ApiAnswer does not decode into an object, counts as a
            // lost answer. The letter is then looked for on the next poll instead of being sent
            // again. The failure text is shown only for an empty body.
            auto root = bytes.empty() ? nlohmann::json() : ApiAnswer::decode(bytes);
            if (!root.is_object()) {
                // Nothing readable came back: the letter may have arrived.
                if (bytes.empty()) page->showText(localized("label_send_msg_fail"));
                page->sendGuard_.lost();
                page->readConversationAgain();
                return;
            }
            // Any readable object ends the wait. Only an integer status of 1 counts as arrived: it
            // empties the field if it still holds the sent words, and asks MsgManager to refresh.
            // Any other status leaves the field as it was.
            page->sendGuard_.answered();
            if (!root.contains("status") || !root["status"].is_number_integer() || integerForKey(root, "status") != 1)
                return;
            page->sentText_.answeredArrived();
            page->clearSentWords();
            MsgManager::sharedInstance()->reqRefreshMsg(0);
        },
        [weak](const platform::Error& error) {
            // A transport failure is treated like an unreadable answer: its description is shown,
            // the send is marked lost, and the next poll decides.
            auto page = weak.lock();
            if (!page) return;
            page->showText(error.localizedDescription);
            page->sendGuard_.lost();
            page->readConversationAgain();
        });
}

// The callback runs after MsgManager's next poll, and read says whether that poll read the list.
// The letter counts as arrived only when the poll read the list, the guard still awaits it, and
// SentText accepts the new count of own letters with the sent words. arrived is worked out before
// listRead updates the guard.
void LetterDetailViewController::readConversationAgain() {
    std::weak_ptr<LetterDetailViewController> weak = self();
    MsgManager::sharedInstance()->afterNextPoll([weak](bool read) {
        auto page = weak.lock();
        if (!page) return;
        page->reloadConversation();
        page->scrollToBottom();
        const bool arrived = read && page->sendGuard_.awaitsList() &&
                             page->sentText_.arrivedIn(page->ownLettersSaying(page->sentText_.text()));
        page->sendGuard_.listRead(read);
        // The letter is there: the send ends as if its answer had said so,
        // and its words are not offered to be sent again.
        if (arrived) page->clearSentWords();
    });
}

void LetterDetailViewController::clearSentWords() {
    // Words typed since the send are the next letter: they stay.
    if (sentText_.carried(postTextField_->text())) postTextField_->setText("");
}

// Matches sendByMe letters whose content equals text exactly. A letter with no content counts as
// the empty string, so empty text matches those letters.
std::size_t LetterDetailViewController::ownLettersSaying(const std::string& text) const {
    return std::size_t(std::count_if(commentArr_.begin(), commentArr_.end(), [&text](const auto& letter) {
        return letter->sendByMe && letter->content.value_or("") == text;
    }));
}

// Rows out of range and taps on the user's own letters are ignored. The photo is taken from the
// shown cell so the user zone can show it at once. It stays null when the table returns no
// MessageCell for that row.
void LetterDetailViewController::userPhotoBtnClick(int row) {
    if (row < 0 || row >= static_cast<int>(commentArr_.size())) return;
    const auto& letter = commentArr_[std::size_t(row)];
    auto user = UserManager::currentUser();
    const std::string objUserID = letter->objUserID.value_or("");
    if (user && objUserID == user->userID()) return;
    std::shared_ptr<platform::Image> photo;
    if (auto cell = std::dynamic_pointer_cast<MessageCell>(messageTb_->cellForRow({0, row})))
        photo = cell->photo()->image();
    VLUserZoneViewController::goToVLUserZoneWithName(letter->userName.value_or(""), objUserID, photo);
}

int LetterDetailViewController::numberOfRows(platform::TableView&, int) {
    return static_cast<int>(commentArr_.size());
}

// Rows out of range get 0. The bubble starts at 15 and adds 16 of padding, and the 15-high time
// label sits at text height + 36. So text 34 high gives a row of 34 + 55 = 89.
std::optional<double> LetterDetailViewController::heightForRow(platform::TableView&, platform::IndexPath path) {
    if (path.row < 0 || path.row >= static_cast<int>(commentArr_.size())) return 0.0;
    return textSize(*commentArr_[std::size_t(path.row)]).height + 55;
}

// Cells are reused per identifier, one for own letters and one for the other user's, so the photo
// action is added only when a cell is built. The row it acts on travels in the button tag, which
// is set again on every reuse. Text under 30 high gets a bubble that hugs it. An own bubble is
// right-aligned at 245 - textW: a width of 60 gives x 185 and width 76, ending at 261. Longer text
// uses the full 170 width.
std::shared_ptr<platform::TableViewCell> LetterDetailViewController::cellForRow(platform::TableView& table,
                                                                              platform::IndexPath path) {
    const auto& letter = commentArr_.at(std::size_t(path.row));
    const auto size = textSize(*letter);
    const double textW = size.width, textH = size.height;
    const bool mine = letter->sendByMe;
    const char* identifier = mine ? MessageCell::kOwnIdentifier : MessageCell::kOtherIdentifier;
    auto cell = std::dynamic_pointer_cast<MessageCell>(table.dequeueReusableCell(identifier));
    if (!cell) {
        cell = platform::construct<MessageCell>(identifier, mine ? 1 : 0);
        if (!mine) {
            std::weak_ptr<LetterDetailViewController> weak = self();
            cell->photoBtn()->addAction(platform::ControlEvent::TouchUpInside,
                                        [weak](const std::shared_ptr<platform::Control>& sender) {
                                            if (auto page = weak.lock()) page->userPhotoBtnClick(sender->tag());
                                        });
        }
    }
    // Shown until the photo behind the URL has loaded; an empty URL keeps it.
    const auto placeholder = platform::Image::named("common_photo.jpg", {30, 30});
    if (mine) {
        cell->messageBox()->setFrame(textH < 30 ? Rect(245 - textW, 15, textW + 16, textH + 16)
                                                : Rect(95, 15, 170, textH + 16));
        auto user = UserManager::currentUser();
        PixwellImageViewLoader::setImageWithURL(cell->photo(), user ? user->iconUrl() : "", placeholder);
    } else {
        cell->photoBtn()->setTag(path.row);
        cell->messageBox()->setFrame(textH < 30 ? Rect(55, 15, textW + 16, textH + 16) : Rect(55, 15, 170, textH + 16));
        PixwellImageViewLoader::setImageWithURL(cell->photo(), letter->userIconUrl.value_or(""), placeholder);
    }
    cell->message()->setFrame(Rect(8, 8, 150, textH));
    cell->message()->setText(letter->content.value_or(""));
    cell->time()->setFrame(Rect(0, textH + 36, 320, 15));
    // postTime holds seconds as text; a missing time becomes "0", and text atof cannot read also
    // gives 0.
    cell->time()->setText(
        TimeUtils::changeTimeStampToAutoStyle1Time(std::atof(letter->postTime.value_or("0").c_str())));
    return cell;
}

// Only the post field is limited. An edit that would take the text past kMaxLength (140) is
// refused, the text stays as it was, and an alert says why.
bool LetterDetailViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                        const std::string& replacement) {
    if (&field != postTextField_.get()) return true;
    if (TextLimit::allowsInsertion(field.text(), range, replacement, kMaxLength)) return true;
    showText(localized("label_content_out_of_limit"));
    return false;
}
