/*
 * Draws one task row as a card and animates its play pill. didConstruct builds the view tree once
 * at a fixed height of 134. bindTask then resizes the card to the record's cached cellHeight,
 * fills its texts and picks one of three pill states. The setState methods switch between the idle
 * icon, a spinning loading icon and TaskPlayingImageView, whose timer steps through image frames
 * through a weak reference. Views that bindTask leaves untouched for a given record keep what a
 * reused row showed before.
 */
#include "tasks/TaskTableViewCell.h"

#include <algorithm>
#include <cmath>

#include "common/PixwellImageViewLoader.h"
#include "common/ShareUtils.h"
#include "common/TimeUtils.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Painter.h"
#include "recognition/AQPlayerManager.h"
#include "records/DBTaskItem.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "tasks/TaskText.h"

using platform::Rect;

namespace {

constexpr const char* kPhotoPlaceholder = "common_photo@2x.jpg";
constexpr const char* kRotationKey = "rotationAnimation";

// Images are looked up by name at a fixed point size.
std::shared_ptr<platform::Image> image(const char* name, double w, double h) {
    return platform::Image::named(name, {w, h});
}

// Every label is transparent so that the white card shows through.
std::shared_ptr<platform::Label> label(Rect frame, platform::Font font, platform::Color color) {
    auto l = std::make_shared<platform::Label>(frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(platform::Color::clear());
    return l;
}

struct TypeLook {
    const char* key;
    platform::Color color;
};

// Only types 1, 2 and 3 have a look; for any other type, bindTask leaves the type label as it was.
std::optional<TypeLook> typeLook(int type) {
    switch (type) {
        case 1: return TypeLook{"label_task_text", rgb(141, 221, 135)};
        case 2: return TypeLook{"label_task_humming", rgb(255, 199, 112)};
        case 3: return TypeLook{"label_task_original", rgb(146, 207, 251)};
        default: return std::nullopt;
    }
}

}  // namespace

// --- the playing animation ---------------------------------------------------------

TaskPlayingImageView::TaskPlayingImageView(Rect frame, std::vector<std::shared_ptr<platform::Image>> frames,
                                           double cycleSeconds)
    : ImageView(frame), frames_(std::move(frames)), cycleSeconds_(cycleSeconds) {
    // Shows the first frame at once, so the view is not blank before animating.
    if (!frames_.empty()) setImage(frames_.front());
}

// Invalidating here keeps the timer from firing after the view is gone.
TaskPlayingImageView::~TaskPlayingImageView() { stopAnimating(); }

void TaskPlayingImageView::startAnimating() {
    // A running timer or an empty frame list makes this a no-op, so repeated starts never stack
    // timers.
    if (timer_ || frames_.empty()) return;
    // The timer holds only a weak reference, so it never keeps the view alive; shared_from_this
    // needs the view to be owned by a shared_ptr, as didConstruct does with make_shared.
    std::weak_ptr<TaskPlayingImageView> weak = std::static_pointer_cast<TaskPlayingImageView>(shared_from_this());
    // Each tick shows the next frame and wraps after the last one. With three frames over a 1.0
    // second cycle, each frame lasts about 0.33 seconds.
    timer_ = platform::Timer::scheduled(cycleSeconds_ / double(frames_.size()), true, [weak](const auto&) {
        auto self = weak.lock();
        if (!self) return;
        self->frame_ = (self->frame_ + 1) % self->frames_.size();
        self->setImage(self->frames_[self->frame_]);
    });
}

void TaskPlayingImageView::stopAnimating() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // Rewinds so the idle look and the next start both begin from the first frame.
    frame_ = 0;
    if (!frames_.empty()) setImage(frames_.front());
}

// --- the row -----------------------------------------------------------------------

TaskTableViewCell::TaskTableViewCell(platform::ConstructionKey, int style, const std::string& reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier), style_(style) {}

// Every frame here assumes a card 134 high; bindTask moves the card, the text and the bar once the
// real height is known.
void TaskTableViewCell::didConstruct() {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(platform::Color::clear());
    contentView()->setBackgroundColor(platform::Color::clear());

    // The card sits 5 below the row's top, and bindTask makes it cellHeight - 10 high.
    borderView_ = std::make_shared<platform::View>(Rect(kCardX, 5, kCardWidth, 134));
    borderView_->setBackgroundColor(platform::Color::white());
    contentView()->addSubview(borderView_);
    bgView_ = std::make_shared<platform::View>(Rect(0, 0, kCardWidth, 134));
    bgView_->setBorderColor(rgb(180, 185, 190));
    bgView_->setBorderWidth(0.5);
    bgView_->setCornerRadius(1.0);
    // bgView only draws the thin border and never takes touches.
    bgView_->setUserInteractionEnabled(false);
    borderView_->addSubview(bgView_);
    solvedIcon_ = std::make_shared<platform::ImageView>(Rect(252, 42, 43, 43));
    solvedIcon_->setImage(image(ShareUtils::isChinese() ? "task_solved_zh@2x" : "task_solved_en@2x", 43, 43));
    // The badge appears only once bindTask sees status 2.
    solvedIcon_->setHidden(true);
    borderView_->addSubview(solvedIcon_);

    auto userArea = std::make_shared<platform::View>(Rect(0, 0, kCardWidth, 52));
    borderView_->addSubview(userArea);
    auto photoArea = std::make_shared<platform::View>(Rect(0, 0, 52, 52));
    userArea->addSubview(photoArea);
    photoBtn_ = std::make_shared<platform::Button>(Rect(10, 10, 32, 32));
    photoBtn_->setImage(image("common_navigation_tran_bg", 32, 32));
    photoArea->addSubview(photoBtn_);
    userPhoto_ = std::make_shared<platform::ImageView>(Rect(10, 10, 32, 32));
    userPhoto_->setImage(image(kPhotoPlaceholder, 32, 32));
    userPhoto_->setCornerRadius(2);
    userPhoto_->setClipsToBounds(true);
    photoArea->addSubview(userPhoto_);
    userName_ = label(Rect(52, 8, 190, 22), platform::Font::boldSystem(12), rgb(49, 48, 48));
    userArea->addSubview(userName_);
    userTime_ = label(Rect(52, 30, 190, 16), platform::Font::system(8), rgb(197, 201, 202));
    userArea->addSubview(userTime_);
    // This is a placeholder frame; bindTask sizes the label to its text.
    typeLabel_ = label(Rect(0, 0, 10, 10), platform::Font::system(10), platform::Color::black());
    typeLabel_->setTextAlignment(platform::TextAlignment::Center);
    typeLabel_->setCornerRadius(4);
    typeLabel_->setBorderWidth(1);
    userArea->addSubview(typeLabel_);

    // bindTask later moves the text to y 48 and gives it the record's textViewHeight.
    content_ = std::make_shared<platform::TextView>(Rect(6, 52, 288, 36));
    content_->setEditable(false);
    content_->setScrollEnabled(false);
    content_->setBackgroundColor(platform::Color::clear());
    content_->setFont(platform::Font::system(12));
    content_->setTextColor(rgb(134, 137, 137));
    // A tap on a link opens it; other taps on the text select the row.
    content_->setDetectsLinks(true);
    content_->setLinkHandler([](const std::string& address) { AppServices::shared().openURL(address); });
    borderView_->addSubview(content_);

    // The bar starts at 134 - 44 = 90, the bottom of the card before binding.
    buttonView_ = std::make_shared<platform::View>(Rect(0, 134 - kBarHeight, kCardWidth, kBarHeight));
    borderView_->addSubview(buttonView_);
    const bool withMore = style_ == kStyleMore;
    // Only kStyleMore gets the more button and its divider at x 258; the answers button then moves
    // left from 246 to 204 to make room.
    if (withMore) {
        moreButton_ = std::make_shared<platform::Button>(Rect(258, 0, 42, 44));
        moreButton_->setImage(image("task_more1@2x", 42, 44));
        moreButton_->setImage(image("task_more2@2x", 42, 44), platform::ControlState::Highlighted);
        buttonView_->addSubview(moreButton_);
        auto divider = std::make_shared<platform::View>(Rect(258, 10, 0.5, 24));
        divider->setBackgroundColor(rgb(207, 207, 207));
        buttonView_->addSubview(divider);
    }
    commentButton_ = std::make_shared<platform::Button>(Rect(withMore ? 204 : 246, 0, 54, 44));
    commentButton_->setImage(image("task_comment1@2x", 44, 44));
    commentButton_->setImage(image("task_comment2@2x", 44, 44), platform::ControlState::Highlighted);
    commentButton_->setImageEdgeInsets({0, 0, 0, 10});
    buttonView_->addSubview(commentButton_);
    // The count sits inside the answers button, to the right of its image, whose right inset is
    // 10.
    commentScore_ = label(Rect(32, 0, 32, 44), platform::Font::system(10), rgb(197, 201, 202));
    commentButton_->addSubview(commentScore_);

    animationView_ = std::make_shared<platform::View>(Rect(-6, 9, 88, 26));
    animationView_->setBackgroundColor(rgb(0, 172, 244));
    // A radius of half the 26-point height rounds the pill's ends; like the play button over it,
    // the pill starts at x -6.
    animationView_->setCornerRadius(13);
    animationView_->setClipsToBounds(true);
    animationView_->setUserInteractionEnabled(false);
    buttonView_->addSubview(animationView_);
    // Added after the pill and 44 high, it covers the pill and the full bar height, so it takes
    // the taps.
    playButton_ = std::make_shared<platform::Button>(Rect(-6, 0, 88, 44));
    buttonView_->addSubview(playButton_);
    idleIcon_ = std::make_shared<platform::ImageView>(Rect(10, 6.5, 13, 13));
    idleIcon_->setImage(image("task_play@2x", 13, 13));
    animationView_->addSubview(idleIcon_);
    playingAnimation_ = std::make_shared<TaskPlayingImageView>(
        Rect(10, 6.5, 13, 13),
        std::vector<std::shared_ptr<platform::Image>>{image("task_playing0@2x", 13, 13), image("task_playing1@2x", 13, 13),
                                                      image("task_playing2@2x", 13, 13)},
        1.0);
    playingAnimation_->setHidden(true);
    animationView_->addSubview(playingAnimation_);
    durationLabel_ = label(Rect(33, 7, 35, 12), platform::Font::system(12), platform::Color::white());
    durationLabel_->setTextAlignment(platform::TextAlignment::Right);
    animationView_->addSubview(durationLabel_);
}

void TaskTableViewCell::setStateIdle() {
    // Clears any loading icon and stops the frame animation, so that only the idle icon shows.
    if (loadingIcon_) loadingIcon_->removeFromSuperview();
    loadingIcon_.reset();
    playingAnimation_->stopAnimating();
    playingAnimation_->setHidden(true);
    idleIcon_->setHidden(false);
}

void TaskTableViewCell::setStateLoading() {
    idleIcon_->setHidden(true);
    playingAnimation_->stopAnimating();
    playingAnimation_->setHidden(true);
    // At most one turning icon on the pill.
    if (loadingIcon_) loadingIcon_->removeFromSuperview();
    // A fresh icon each time, turning once per second and repeating until it is removed.
    loadingIcon_ = std::make_shared<platform::ImageView>(Rect(11, 7, 12, 12));
    loadingIcon_->setImage(image("task_prepare_play@2x", 12, 12));
    animationView_->addSubview(loadingIcon_);
    auto spin = platform::Animation::basic("transform.rotation.z");
    spin->fromValue = 0.0;
    spin->toValue = 2 * M_PI;
    spin->duration = 1.0;
    spin->repeatCount = platform::Animation::kForever;
    loadingIcon_->addAnimation(spin, kRotationKey);
}

void TaskTableViewCell::setStatePlaying() {
    idleIcon_->setHidden(true);
    if (loadingIcon_) loadingIcon_->removeFromSuperview();
    loadingIcon_.reset();
    // startAnimating ignores a second call, so binding a playing row again keeps its frames
    // running.
    playingAnimation_->setHidden(false);
    playingAnimation_->startAnimating();
}

void TaskTableViewCell::bindTask(const DBTaskItem& task, const AQPlayerManager* clipPlayer) {
    // Statuses other than 1 and 2 leave the badge as the reused row had it.
    if (task.taskStatus == 2) solvedIcon_->setHidden(false);
    else if (task.taskStatus == 1) solvedIcon_->setHidden(true);

    PixwellImageViewLoader::setImageWithURL(userPhoto_, task.iconUrl.value_or(""), image(kPhotoPlaceholder, 32, 32));
    userName_->setText(task.userName.value_or(""));
    // The posted time becomes seconds through secondsOf, then a relative time text.
    userTime_->setText(TimeUtils::changeTimeStampToAutoStyle1Time(tasktext::secondsOf(task.postTime)));

    if (auto look = typeLook(task.taskType)) {
        typeLabel_->setText(tasktext::localized(look->key));
        typeLabel_->setTextColor(look->color);
        typeLabel_->setBorderColor(look->color);
    }

    // Example: a cellHeight of 146 gives a card 136 high and puts the bar at 136 - 44 = 92.
    const double cardHeight = task.cellHeight - 10;
    borderView_->setFrame(Rect(kCardX, 5, kCardWidth, cardHeight));
    bgView_->setFrame(Rect(0, 0, kCardWidth, cardHeight));

    // The type label is at least 40 wide, with its right edge fixed at x 290, measured from
    // whatever text the label now holds.
    const double w = std::max(40.0, platform::measureText(typeLabel_->text(), platform::Font::system(10)).width);
    typeLabel_->setFrame(Rect(290 - w, 16, w, 20));

    content_->setText(task.content.value_or(""));
    Rect text = content_->frame();
    // The text keeps its x and width but moves to y 48 with the cached textViewHeight.
    content_->setFrame(Rect(text.minX(), 48, text.width(), task.textViewHeight));

    Rect bar = buttonView_->frame();
    buttonView_->setFrame(Rect(bar.minX(), cardHeight - kBarHeight, bar.width(), bar.height()));

    const bool textOnly = task.taskType == 1;
    animationView_->setHidden(textOnly);
    playButton_->setHidden(textOnly);
    if (!textOnly) {
        // Only the task whose id matches the clip player's current tag reflects the player's
        // state; every other audio row shows idle, as does every row when there is no player.
        if (clipPlayer && task.taskID && clipPlayer->currentTag() == *task.taskID) {
            switch (clipPlayer->state()) {
                case AQPlayerManager::Buffering: setStateLoading(); break;
                case AQPlayerManager::Playing: setStatePlaying(); break;
                default: setStateIdle(); break;
            }
        } else {
            setStateIdle();
        }
    }

    // The duration is shown followed by a double-quote mark.
    durationLabel_->setText(std::to_string(task.streamDuration) + "\"");
    commentScore_->setText(std::to_string(task.commentScore));
}
