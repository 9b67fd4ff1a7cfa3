#include "hall/CommentViewController.h"

#include <cstdlib>

#include "common/AnalyticsUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "hall/CommentCell.h"
#include "hall/CommentRequests.h"
#include "hall/HallServices.h"
#include "hall/TextLimit.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Painter.h"
#include "shell/ShellColors.h"

using platform::Rect;

namespace {

constexpr double kEditBarHeight = 47;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

std::optional<HallUser> signedInUser() {
    return HallServices::shared().currentUser ? HallServices::shared().currentUser() : std::nullopt;
}

double textHeight(const CommentItem& comment) {
    return platform::measureText(comment.commentContent.value_or(""), platform::Font::system(12), 240).height;
}

}  // namespace

CommentViewController::~CommentViewController() { cancelLoad(); }

std::shared_ptr<CommentViewController> CommentViewController::self() {
    return std::static_pointer_cast<CommentViewController>(shared_from_this());
}

void CommentViewController::cancelLoad() {
    if (commentOp_) commentOp_->cancel();
    commentOp_.reset();
}

void CommentViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_comment_list"));
    const double height = platform::Device::screenHeight();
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
    editView_->addSubview(send);
    view()->addSubview(editView_);
    bringNavBarToFront();
}

void CommentViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    commentArr_.clear();
    loadData();
}

void CommentViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    std::weak_ptr<CommentViewController> weak = self();
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.clear();
    observers_.push_back(center.addObserver("kNotificationUpdateUserInfo", [weak](const platform::Notification&) {
        if (auto screen = weak.lock()) screen->loadData();
    }));
    observers_.push_back(center.addObserver(platform::Keyboard::kWillChangeFrameNotification,
                                            [weak](const platform::Notification& note) {
                                                if (auto screen = weak.lock()) screen->keyboardFrameChanged(note);
                                            }));
}

void CommentViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    cancelLoad();
    observers_.clear();
}

void CommentViewController::keyboardFrameChanged(const platform::Notification& note) {
    const auto& info = note.userInfo;
    if (!info.is_object() || !info.contains("frameEnd") || !info["frameEnd"].is_array() || info["frameEnd"].size() < 2)
        return;
    const double keyboardTop = info["frameEnd"][1].get<double>();
    const double duration = info.value("duration", 0.25);
    auto bar = editView_;
    auto table = table_;
    auto barFrame = bar->frame();
    barFrame.origin.y = keyboardTop - barFrame.size.height;
    auto tableFrame = table->frame();
    tableFrame.size.height = barFrame.origin.y - tableFrame.origin.y;
    platform::View::animate(duration, [bar, barFrame, table, tableFrame] {
        bar->setFrame(barFrame);
        table->setFrame(tableFrame);
    }, nullptr);
}

void CommentViewController::goToLogin() {
    if (HallServices::shared().goToLogin) HallServices::shared().goToLogin(shared_from_this());
}

void CommentViewController::loadData() {
    auto user = signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    showLoadingWindow();
    cancelLoad();
    std::weak_ptr<CommentViewController> weak = self();
    commentOp_ = HttpUtils::doPost(
        CommentRequests::listUrl(user->token, type_, objId_), {{"uid", user->userID}},
        [weak](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->hideLoadingWindow();
            auto answer = CommentRequests::readList(bytes);
            if (answer.outcome == CommentRequests::Outcome::NotLogin) screen->goToLogin();
            if (answer.outcome != CommentRequests::Outcome::Accepted) return;
            screen->commentArr_ = answer.comments;
            screen->table_->reloadData();
        },
        [weak](const platform::Error& error) {
            auto screen = weak.lock();
            if (!screen || error.code == platform::kURLErrorCancelled) return;
            screen->hideLoadingWindow();
            HttpUtils::ShowAlertWithText(error.localizedDescription, screen->view());
        });
}

void CommentViewController::sendBtnClick() {
    auto user = signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    AnalyticsUtils::event("send_comment");
    const std::string typed = editField_->text();
    const std::string text = CommentRequests::trimmed(typed);
    if (text.empty()) {
        HttpUtils::ShowAlertWithText(localized("label_input_comment"), view());
        return;
    }
    editField_->resignFirstResponder();
    showLoadingWindow();
    std::weak_ptr<CommentViewController> weak = self();
    HttpUtils::doPost(
        CommentRequests::addUrl(objId_, type_, user->token), {{"uid", user->userID}, {"contents", text}},
        [weak, user = *user, typed](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->hideLoadingWindow();
            auto outcome = CommentRequests::readAdd(bytes);
            if (outcome == CommentRequests::Outcome::NotLogin) screen->goToLogin();
            if (outcome != CommentRequests::Outcome::Accepted) return;
            const double now = platform::RunLoop::main().clock()->secondsSince1970();
            screen->commentArr_.push_back(CommentRequests::makeOwnComment(user.userID, user.userName, typed, now));
            screen->table_->reloadData();
            if (auto delegate = screen->delegate_.lock()) delegate->commentCompleteWithIndexPath(screen->indexpath_);
            HttpUtils::ShowAlertWithText(localized("label_success_comment"), screen->view(), [weak] {
                if (auto s = weak.lock()) s->clickCommentBackButton();
            });
        },
        [weak](const platform::Error& error) {
            auto screen = weak.lock();
            if (!screen || error.code == platform::kURLErrorCancelled) return;
            screen->hideLoadingWindow();
            HttpUtils::ShowAlertWithText(error.localizedDescription, screen->view());
        });
}

void CommentViewController::clickCommentBackButton() {
    auto nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewController(true);
    else
        nav->popViewController(true);
    cancelLoad();
}

void CommentViewController::userPhotoBtnClick(int row) {
    if (row < 0 || std::size_t(row) >= commentArr_.size()) return;
    const auto& comment = *commentArr_[std::size_t(row)];
    auto cell = std::dynamic_pointer_cast<CommentCell>(table_->cellForRow(platform::IndexPath::make(row, 0)));
    HallServices::shared().openUserZone(comment.commentUserName.value_or(""), comment.commentUserID.value_or(""),
                                        cell ? cell->photo->image() : nullptr, std::nullopt);
}

std::optional<double> CommentViewController::heightForRow(platform::TableView&, platform::IndexPath path) {
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return 0.0;
    return textHeight(*commentArr_[std::size_t(path.row)]) + 60;
}

std::shared_ptr<platform::TableViewCell> CommentViewController::cellForRow(platform::TableView& table,
                                                                           platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<CommentCell>(table.dequeueReusableCell(CommentCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<CommentCell>();
        std::weak_ptr<CommentViewController> weak = self();
        cell->photoBtn->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>& c) {
            if (auto screen = weak.lock()) screen->userPhotoBtnClick(c->tag());
        });
    }
    cell->photoBtn->setTag(path.row);
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return cell;
    const auto& comment = *commentArr_[std::size_t(path.row)];
    const double h = textHeight(comment);
    cell->content->setFrame(Rect(62, 40, 240, h));
    cell->content->setText(comment.commentContent.value_or(""));
    cell->seperator->setFrame(Rect(0, h + 59, 320, 0.5));
    cell->userName->setText(comment.commentUserName.value_or(""));
    cell->supportNum->setText(comment.commentScore.value_or(""));
    cell->postTime->setText(
        TimeUtils::changeTimeStampToDateFormated(std::atof(comment.commentTime.value_or("0").c_str())));
    auto user = signedInUser();
    const bool own = user && comment.commentUserID && *comment.commentUserID == user->userID;
    PixwellImageViewLoader::setImageWithURL(cell->photo, own ? user->iconUrl : comment.commentIconUrl.value_or(""),
                                            platform::Image::named("common_photo@2x.jpg", {44, 44}));
    return cell;
}

bool CommentViewController::shouldChangeText(platform::TextView& view, platform::TextRange range,
                                             const std::string& replacement) {
    if (replacement == "\n") {
        view.resignFirstResponder();
        return false;
    }
    if (TextLimit::allowsInsertion(view.text(), range, replacement)) return true;
    HttpUtils::ShowAlertWithText(localized("label_content_out_of_limit"), this->view());
    return false;
}

void CommentViewController::didChange(platform::TextView& view) { placeholder_->setHidden(!view.text().empty()); }
