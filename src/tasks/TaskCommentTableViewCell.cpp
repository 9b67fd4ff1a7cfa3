/*
 * Builds a fixed 320-point-wide answer row once in didConstruct and refills it for each answer in
 * bindComment. The comment item's cellHeight and textViewHeight size the border view and the text
 * view and place the bottom buttons. Both bottom buttons share one frame; bindComment shows
 * exactly one of them, chosen by whether the viewer is the task's asker.
 */
#include "tasks/TaskCommentTableViewCell.h"

#include "common/PixwellImageViewLoader.h"
#include "common/ShareUtils.h"
#include "common/TimeUtils.h"
#include "platform/ui/Painter.h"
#include "records/DBTaskCommentItem.h"
#include "records/DBTaskItem.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "tasks/TaskText.h"

using platform::Rect;

namespace {

constexpr const char* kPhotoPlaceholder = "common_photo@2x.jpg";

// Makes a label with a clear background; every label in the row is built through this.
std::shared_ptr<platform::Label> label(Rect frame, double size, platform::Color color) {
    auto l = std::make_shared<platform::Label>(frame);
    l->setFont(platform::Font::system(size));
    l->setTextColor(color);
    l->setBackgroundColor(platform::Color::clear());
    return l;
}

}  // namespace

TaskCommentTableViewCell::TaskCommentTableViewCell(platform::ConstructionKey, const std::string& reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier) {}

void TaskCommentTableViewCell::didConstruct() {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(platform::Color::clear());
    contentView()->setBackgroundColor(platform::Color::clear());

    borderView_ = std::make_shared<platform::View>(Rect(0, 0, 320, 100));
    contentView()->addSubview(borderView_);
    topLine_ = std::make_shared<platform::View>(Rect(20, 0, 280, 0.5));
    topLine_->setBackgroundColor(rgb(227, 228, 230));
    borderView_->addSubview(topLine_);

    auto strip = std::make_shared<platform::View>(Rect(10, 10, 300, 40));
    borderView_->addSubview(strip);
    userPhoto_ = std::make_shared<platform::ImageView>(Rect(5, 5, 30, 30));
    // The placeholder stays until bindComment loads the author's photo over it.
    userPhoto_->setImage(platform::Image::named(kPhotoPlaceholder, {30, 30}));
    // A button over the photo's 40-point square; bindComment tags it with the row.
    photoBtn_ = std::make_shared<platform::Button>(Rect(0, 0, 40, 40));
    strip->addSubview(userPhoto_);
    strip->addSubview(photoBtn_);
    userName_ = label(Rect(40, 0, 230, 24), 12, platform::Color::black());
    strip->addSubview(userName_);
    userTime_ = label(Rect(40, 24, 230, 16), 8, platform::Color::gray(0.5));
    strip->addSubview(userTime_);

    acceptedIcon_ = std::make_shared<platform::ImageView>(Rect(320 - 53, 10, 43, 43));
    acceptedIcon_->setImage(
        platform::Image::named(ShareUtils::isChinese() ? "task_solved_zh@2x" : "task_solved_en@2x", {43, 43}));
    acceptedIcon_->setHidden(true);
    borderView_->addSubview(acceptedIcon_);

    replyView_ = std::make_shared<platform::View>(Rect(50, 50, 260, 20));
    borderView_->addSubview(replyView_);
    const std::string hint = tasktext::localized("task_reply_to2");
    // The hint's measured width sets where the target name starts, so the name follows the hint
    // directly whatever its localized length.
    const double w = platform::measureText(hint, platform::Font::system(12)).width;
    targetHint_ = label(Rect(0, 0, w, 20), 12, platform::Color::gray(0.5));
    targetHint_->setText(hint);
    replyView_->addSubview(targetHint_);
    targetUserName_ = label(Rect(w, 0, 100, 20), 12, rgb(32, 179, 255));
    replyView_->addSubview(targetUserName_);

    content_ = std::make_shared<platform::TextView>(Rect(46, 50, 268, 40));
    content_->setEditable(false);
    content_->setScrollEnabled(false);
    content_->setBackgroundColor(platform::Color::clear());
    content_->setFont(platform::Font::system(12));
    content_->setTextColor(platform::Color::gray(0.5));
    // A tap on a link opens it; other taps on the text reach the row.
    content_->setDetectsLinks(true);
    content_->setLinkHandler([](const std::string& address) { AppServices::shared().openURL(address); });
    borderView_->addSubview(content_);

    replyButton_ = std::make_shared<platform::Button>(Rect(266, 0, 54, 42));
    replyButton_->setImage(platform::Image::named("task_reply1@2x", {42, 42}));
    replyButton_->setImage(platform::Image::named("task_reply2@2x", {42, 42}), platform::ControlState::Highlighted);
    replyButton_->setImageEdgeInsets({0, 0, 0, 12});
    borderView_->addSubview(replyButton_);
    moreButton_ = std::make_shared<platform::Button>(Rect(266, 0, 54, 42));
    moreButton_->setImage(platform::Image::named("task_more@2x", {40, 22}));
    moreButton_->setImageEdgeInsets({10, 0, 10, 14});
    borderView_->addSubview(moreButton_);
}

void TaskCommentTableViewCell::bindComment(const DBTaskCommentItem& comment, int row, const DBTaskItem& task,
                                           const std::optional<std::string>& viewerID) {
    // Tags carry the row so a tap handler can read which answer the button belongs to.
    moreButton_->setTag(row);
    replyButton_->setTag(row);
    photoBtn_->setTag(row);
    borderView_->setFrame(Rect(0, 0, 320, comment.cellHeight));

    PixwellImageViewLoader::setImageWithURL(userPhoto_, comment.iconUrl.value_or(""),
                                            platform::Image::named(kPhotoPlaceholder, {30, 30}));
    userName_->setText(comment.userName.value_or(""));
    userTime_->setText(TimeUtils::changeTimeStampToAutoStyle1Time(tasktext::secondsOf(comment.postTime)));

    replyView_->setHidden(!comment.isReply);
    // The target name is set only for replies; for other answers the old text stays, but the whole
    // reply view is hidden.
    if (comment.isReply) targetUserName_->setText(comment.targetUserName.value_or(""));

    content_->setText(comment.content.value_or(""));
    Rect text = content_->frame();
    // The text starts at y 66 when the reply line is shown and at y 46 otherwise; its height comes
    // from the comment.
    content_->setFrame(Rect(text.minX(), comment.isReply ? 66 : 46, text.width(), comment.textViewHeight));

    // Row 1 is the first answer row, which gets no separator above it.
    topLine_->setHidden(row == 1);

    // A viewer who is signed out, or a task with no asker id, counts as not the asker, so the
    // reply button shows.
    const bool viewerIsAsker = viewerID && task.userID && *viewerID == *task.userID;
    moreButton_->setHidden(!viewerIsAsker);
    replyButton_->setHidden(viewerIsAsker);
    for (const auto& button : {moreButton_, replyButton_}) {
        Rect f = button->frame();
        // Pins both buttons to the bottom of the row: with cellHeight 120 and a 42-point button, y
        // becomes 78.
        button->setFrame(Rect(f.minX(), comment.cellHeight - f.height(), f.width(), f.height()));
    }

    // The badge shows only when both ids are present and equal, which marks the answer the task
    // adopted.
    acceptedIcon_->setHidden(!(comment.commentID && task.adoptID && *comment.commentID == *task.adoptID));
}
