/*
 * Shows one object's comments in a table above an editor bar and sends new ones. loadData asks
 * CommentExchanges for the list under a generation number, so only the newest answer counts.
 * sendBtnClick goes through sendGuard_, which allows one send at a time and, after a lost answer,
 * a list read before another send. sentText_ records what was sent and how many matching own
 * comments the list already held. heights_ must stay row-aligned with commentArr_ through reset
 * and insert.
 */
#include "hall/CommentViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/ScreenClosing.h"
#include "hall/CommentCell.h"
#include "hall/CommentExchanges.h"
#include "hall/CommentRequests.h"
#include "hall/CommentRows.h"
#include "hall/CommentScreenEvents.h"
#include "hall/FeedActions.h"
#include "common/TextLimit.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Painter.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

// Height of the editor bar, whose frame sits right under the table and moves with the keyboard.
constexpr double kEditBarHeight = 47;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

// Any list request is cancelled and outdated before the list is handed to
// CommentExchanges::release.
CommentViewController::~CommentViewController() {
    cancelLoad();
    CommentExchanges::release(std::move(commentArr_));
}

std::shared_ptr<CommentViewController> CommentViewController::self() {
    return std::static_pointer_cast<CommentViewController>(shared_from_this());
}

void CommentViewController::cancelLoad() {
    // A list already on its way back from the worker is not shown either.
    ++listGeneration_;
    if (commentOp_) commentOp_->cancel();
    commentOp_.reset();
}

void CommentViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_comment_list"));
    const double height = platform::Device::screenHeight();
    // The table starts under the navigation bar; the editor bar is then placed at its bottom edge.
    table_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, 320, height - 111));
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    view()->addSubview(table_);

    editView_ = std::make_shared<platform::View>(Rect(0, table_->frame().maxY(), 320, kEditBarHeight));
    editView_->setBackgroundColor(rgb(60, 60, 60));
    editField_ = std::make_shared<platform::TextView>(Rect(8, 6, 250, 35));
    editField_->setBackgroundColor(platform::Color::white());
    editField_->setFont(platform::Font::system(15));
    editField_->setTextColor(rgb(120, 120, 120));
    editField_->setReturnKeyType(platform::ReturnKeyType::Done);
    editField_->setDelegate(std::weak_ptr<platform::TextViewDelegate>(self()));
    editView_->addSubview(editField_);
    placeholder_ = std::make_shared<platform::Label>(Rect(14, 6, 240, 35), localized("label_comment_something"));
    placeholder_->setFont(platform::Font::system(15));
    placeholder_->setTextColor(rgb(180, 180, 180));
    editView_->addSubview(placeholder_);
    auto send = std::make_shared<platform::Button>(Rect(264, 2, 50, 43));
    send->setImage(platform::Image::named("letter_send1@2x", {50, 43}));
    send->setImage(platform::Image::named("letter_send2", {50, 43}), platform::ControlState::Highlighted);
    send->setTag(kSendButtonTag);
    std::weak_ptr<CommentViewController> weak = self();
    send->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->sendBtnClick();
    });
    sendGuard_.attach(send);
    editView_->addSubview(send);
    view()->addSubview(editView_);
    bringNavBarToFront();
}

void CommentViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The list is released and cleared and the heights reset to zero rows, so the cache matches
    // the empty list before loadData fills it.
    CommentExchanges::release(std::move(commentArr_));
    commentArr_.clear();
    heights_.reset(0);
    loadData();
}

void CommentViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    // Old tokens are dropped first so a screen that appears again does not observe twice.
    observers_.clear();
    observers_ = CommentScreenEvents::observe(std::weak_ptr<CommentViewController>(self()),
                                              &CommentViewController::loadData,
                                              &CommentViewController::keyboardFrameChanged);
}

void CommentViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    // Any list in flight is cancelled; its answer would be dropped by the raised generation
    // anyway.
    cancelLoad();
    // A list read after a lost answer was just dropped: a tap reads it again.
    sendGuard_.listRead(false);
    observers_.clear();
}

void CommentViewController::keyboardFrameChanged(const platform::Notification& note) {
    auto move = platform::Keyboard::frameChange(note);
    if (!move) return;
    auto bar = editView_;
    auto table = table_;
    auto barFrame = bar->frame();
    // The bar's bottom goes to the keyboard top and the table ends at the bar. E.g. a keyboard top
    // of 300 puts the 47-point bar at 253, and a table starting at 64 gets height 189.
    barFrame.origin.y = move->top - barFrame.size.height;
    auto tableFrame = table->frame();
    tableFrame.size.height = barFrame.origin.y - tableFrame.origin.y;
    platform::View::animate(move->duration, [bar, barFrame, table, tableFrame] {
        bar->setFrame(barFrame);
        table->setFrame(tableFrame);
    }, nullptr);
}

void CommentViewController::goToLogin() {
    if (AppServices::shared().goToLogin) AppServices::shared().goToLogin(shared_from_this());
}

void CommentViewController::loadData() {
    auto user = FeedActions::signedInUser();
    if (!user) {
        // No list without a user: once signed in, a tap on send reads it. A
        // list asked for before no longer answers: it may have left before
        // the send it would be taken to answer.
        ++listGeneration_;
        sendGuard_.listRead(false);
        goToLogin();
        return;
    }
    showLoadingWindow();
    cancelLoad();
    // Read after cancelLoad raised it, so this request is the newest until the next load or
    // cancel.
    const auto generation = listGeneration_;
    auto handlers = exchangeHandlers();
    // Only the newest request may clear the guard's list-read state; an older one failing says
    // nothing about the last send.
    handlers.listNotRead = [this, generation] {
        if (generation == listGeneration_) sendGuard_.listRead(false);
    };
    commentOp_ = CommentExchanges::fetch(self(), *user, type_, objId_, std::move(handlers),
                                         [this, generation](std::vector<std::shared_ptr<CommentItem>> comments,
                                                            bool leftOut) {
                                             const bool newest = generation == listGeneration_;
                                             // A stale list still goes to showList, with newest
                                             // false.
                                             CommentExchanges::showList(newest, std::move(comments), leftOut,
                                                                        commentArr_, heights_, *table_, view());
                                             // Only the newest list may settle a send whose answer
                                             // was lost.
                                             if (newest) listArrived();
                                         });
}

void CommentViewController::listArrived() {
    // commentAdded runs only when CommentExchanges judges, from the guard, the sent text and the
    // list, that the lost send arrived.
    if (CommentExchanges::listShowsLostSendArrived(sendGuard_, sentText_, commentArr_)) commentAdded();
}

void CommentViewController::commentAdded() {
    // The delegate is told first, with the index path the opener set, whether or not the screen
    // then closes.
    if (auto delegate = delegate_.lock()) delegate->commentCompleteWithIndexPath(indexpath_);
    if (!sentText_.carried(CommentRequests::trimmed(editField_->text()))) {
        // The field holds words typed since: the next comment, which closing
        // the screen would lose. It stays, saying this one was sent.
        HttpUtils::ShowAlertWithText(localized("label_success_comment"), view());
        return;
    }
    // The alert's completion closes the screen through a weak pointer, so a screen already gone is
    // left alone.
    std::weak_ptr<CommentViewController> weak = self();
    HttpUtils::ShowAlertWithText(localized("label_success_comment"), view(), [weak] {
        if (auto s = weak.lock()) s->clickCommentBackButton();
    });
}

CommentExchanges::Handlers CommentViewController::exchangeHandlers() {
    // Refusal goes to login and failure shows the error; the third handler is left null, and
    // loadData sets listNotRead itself.
    return {[this] { goToLogin(); },
            [this](const platform::Error& error) {
                // A cancelled request shows no alert and leaves the loading window as it is.
                if (error.code == platform::kURLErrorCancelled) return;
                hideLoadingWindow();
                HttpUtils::ShowAlertWithText(error.localizedDescription, view());
            },
            nullptr};
}

void CommentViewController::sendBtnClick() {
    auto user = FeedActions::signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    const std::string typed = editField_->text();
    const std::string text = CommentRequests::trimmed(typed);
    // Only a ready guard counts the event and rejects empty text; in other states the tap may mean
    // reading the list, which needs no text.
    if (sendGuard_.state() == SendGuard::State::Ready) {
        AnalyticsUtils::event("send_comment");
        if (text.empty()) {
            HttpUtils::ShowAlertWithText(localized("label_input_comment"), view());
            return;
        }
    }
    const auto tap = sendGuard_.tap();
    // A Reread tap loads the list instead of sending, so a lost comment's fate is known before
    // another goes out.
    if (tap == SendGuard::Tap::Nothing) return;
    if (tap == SendGuard::Tap::Reread) return loadData();
    editField_->resignFirstResponder();
    showLoadingWindow();
    // Counting matching own comments now lets a later list show whether one more arrived, e.g. two
    // before and three after.
    sentText_.begin(text, CommentRows::ownSaying(commentArr_, user->userID, text));
    CommentExchanges::add(
        self(), *user, type_, objId_, text, typed, exchangeHandlers(),
        [this](std::shared_ptr<CommentItem> comment) {
            commentArr_.push_back(std::move(comment));
            // The new row is at the end, so its height slot is appended to keep heights_ aligned.
            heights_.insert(commentArr_.size() - 1);
            table_->reloadData();
            commentAdded();
        },
        [this](bool answerLost) {
            // A real answer, accepted or not, frees the guard for the next send.
            if (!answerLost) return sendGuard_.answered();
            // The comment may have arrived: the list says whether it did.
            sendGuard_.lost();
            loadData();
        });
}

void CommentViewController::clickCommentBackButton() {
    popOrDismiss(*this);
    cancelLoad();
}

void CommentViewController::userPhotoBtnClick(int row) {
    // Tags come from cellForRow; a stale or negative row does nothing.
    if (row < 0 || std::size_t(row) >= commentArr_.size()) return;
    // A row with no cell passes no photo.
    auto cell = std::dynamic_pointer_cast<CommentCell>(table_->cellForRow(platform::IndexPath{0, row}));
    CommentRows::openCommenter(*commentArr_[std::size_t(row)], cell ? cell->photo->image() : nullptr);
}

std::optional<double> CommentViewController::heightForRow(platform::TableView&, platform::IndexPath path) {
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return 0.0;
    // Content starts at y 40 and the separator at h + 59, so the 60 extra points hold the header
    // and separator. E.g. a 34-point text gives a 94-point row.
    return heights_.textHeight(std::size_t(path.row), *commentArr_[std::size_t(path.row)]) + 60;
}

std::optional<double> CommentViewController::estimatedHeightForRow(platform::TableView&, platform::IndexPath path) {
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return 0.0;
    // Uses the cached or guessed height without measuring, so long lists are sized cheaply.
    return heights_.estimate(std::size_t(path.row), *commentArr_[std::size_t(path.row)]) + 60;
}

std::shared_ptr<platform::TableViewCell> CommentViewController::cellForRow(platform::TableView& table,
                                                                           platform::IndexPath path) {
    auto cell = CommentRows::dequeue<CommentCell>(table, std::weak_ptr<CommentViewController>(self()));
    // The tag is set before the bounds check, so a reused cell does not keep an old row number.
    cell->photoBtn->setTag(path.row);
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return cell;
    const auto& comment = *commentArr_[std::size_t(path.row)];
    const double h = heights_.textHeight(std::size_t(path.row), comment);
    // Same textHeight as heightForRow and cached by now, so the content frame matches the row
    // height.
    cell->content->setFrame(Rect(62, 40, 240, h));
    cell->content->setText(comment.commentContent.value_or(""));
    cell->seperator->setFrame(Rect(0, h + 59, 320, 0.5));
    CommentRows::show(comment, *cell->userName, *cell->supportNum, *cell->postTime, cell->photo,
                      platform::Image::named("common_photo@2x.jpg", {44, 44}));
    return cell;
}

bool CommentViewController::shouldChangeText(platform::TextView& view, platform::TextRange range,
                                             const std::string& replacement) {
    // Return is Done: a newline closes the keyboard instead of entering the text.
    if (replacement == "\n") {
        view.resignFirstResponder();
        return false;
    }
    // An edit over the limit is refused with an alert.
    if (TextLimit::allowsInsertion(view.text(), range, replacement)) return true;
    HttpUtils::ShowAlertWithText(localized("label_content_out_of_limit"), this->view());
    return false;
}

void CommentViewController::didChange(platform::TextView& view) { placeholder_->setHidden(!view.text().empty()); }
