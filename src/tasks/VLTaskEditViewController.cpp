/*
 * Runs the screen for sending a recorded task: a bottom bar with the text field and send button,
 * and above it a record area holding a round play button with progress and remaining seconds
 * between two type buttons. Built with a task, it plays that task's clip and starts from its type
 * and text. Built without one, it uses the recording in the caches folder. Player callbacks start
 * a repeating timer that drives the progress ring until playback ends. Keyboard frame
 * notifications move the bar to sit on the keyboard and stretch the record area to meet it.
 */
#include "tasks/VLTaskEditViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "common/ImageUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/ui/Keyboard.h"
#include "kit/ShellColors.h"
#include "tasks/TaskClipPlayback.h"
#include "tasks/TaskEditBar.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskText.h"
#include "tasks/VLProgressView.h"

using platform::Rect;

namespace {

const platform::Color kUnchosen = rgb(204, 209, 211);

// A 48-point circle (radius 24 is half its side), drawn grey until chooseType colours it.
std::shared_ptr<platform::Button> typeButton(const char* key) {
    auto button = platform::construct<platform::Button>(Rect(0, 0, 48, 48), tasktext::localized(key));
    button->setCornerRadius(24);
    button->setClipsToBounds(true);
    button->setBorderWidth(0.5);
    button->setBorderColor(kUnchosen);
    button->setTitleColor(kUnchosen);
    button->titleLabel()->setFont(platform::Font::system(12));
    return button;
}

// Border and title always change together, so a button looks either chosen or grey.
void colour(const std::shared_ptr<platform::Button>& button, platform::Color c) {
    button->setBorderColor(c);
    button->setTitleColor(c);
}

}  // namespace

// With a task, recordDuration_ is not set here; updateProgress reads it from the decoded clip
// while it is still 0. Without one, the length comes from the cached recording right away.
std::shared_ptr<VLTaskEditViewController> VLTaskEditViewController::initWithTaskItem(std::shared_ptr<DBTaskItem> task) {
    auto screen = std::make_shared<VLTaskEditViewController>();
    screen->task_ = std::move(task);
    if (screen->task_) {
        // Where the clip player keeps the decoded sample of that task.
        screen->recordPath_ = AQPlayerManager::pcmClipPath(screen->task_->taskID.value_or(""));
    } else {
        screen->recordPath_ = platform::Directories::standard().caches() / kTempRecordName;
        screen->recordDuration_ = AQPlayerManager::getDuration(screen->recordPath_);
    }
    return screen;
}

// Stops the repeating timer; its block already holds the screen only weakly.
VLTaskEditViewController::~VLTaskEditViewController() {
    if (progressTimer_) progressTimer_->invalidate();
}

// The length shown while nothing plays: the edited task's stream length, otherwise the
// recording's.
long VLTaskEditViewController::initialSeconds() const {
    return task_ ? long(task_->streamDuration) : long(recordDuration_);
}

void VLTaskEditViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(tasktext::localized("task_edit_title"));
    const double height = platform::Device::screenHeight();
    std::weak_ptr<VLTaskEditViewController> weak = self();
    using Sender = std::shared_ptr<platform::Control>;

    // The bar is 42 points high and starts at the bottom; keybodyFrameChanged later moves it onto
    // the keyboard.
    editView_ = std::make_shared<platform::View>(Rect(0, kNavBarHeight + height - 64 - 42, 320, 42));
    editView_->setBackgroundColor(platform::Color::white());
    auto topLine = std::make_shared<platform::View>(Rect(0, 0, 320, 0.5));
    topLine->setBackgroundColor(rgb(226, 229, 230));
    editView_->addSubview(topLine);
    textField_ = std::make_shared<platform::TextField>(Rect(20, 10, 220, 22));
    textField_->setFont(platform::Font::system(14));
    textField_->setTextColor(platform::Color::black());
    textField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
    editView_->addSubview(textField_);
    auto underline = std::make_shared<platform::View>(Rect(10, 35, 240, 0.5));
    underline->setBackgroundColor(rgb(0, 172, 244));
    editView_->addSubview(underline);
    sendButton_ = TaskEditBar::sendButton(Rect(260, 0, 50, 42), [weak] {
        if (auto screen = weak.lock()) screen->sendButtonClicked();
    });
    sendGuard_.attach(sendButton_);
    editView_->addSubview(sendButton_);
    view()->addSubview(editView_);

    // Its height, height - 106 (64 + 42), makes its bottom kNavBarHeight + height - 106, exactly
    // the bar's top edge.
    recordView_ = std::make_shared<platform::View>(Rect(0, kNavBarHeight, 320, height - 106));
    recordView_->setBackgroundColor(rgb(245, 246, 248));
    durationView_ = std::make_shared<platform::View>(Rect(0, 0, 90, 90));
    durationView_->setBackgroundColor(platform::Color::white());
    // Radius 45 is half of 90, making a circle; the 82-point button inset by 4 uses 41 for the
    // same reason.
    durationView_->setCornerRadius(45);
    durationView_->setBorderWidth(0.5);
    durationView_->setBorderColor(rgb(204, 209, 211));
    progressView_ = std::make_shared<VLProgressView>(Rect(0, 0, 90, 90));
    durationView_->addSubview(progressView_);
    recordButton_ = std::make_shared<platform::Button>(Rect(4, 4, 82, 82));
    recordButton_->setBackgroundImage(ImageUtils::imageWithColor(rgb(95, 221, 246), Rect(0, 0, 82, 82)));
    recordButton_->setBackgroundImage(ImageUtils::imageWithColor(rgb(33, 205, 241), Rect(0, 0, 82, 82)),
                                      platform::ControlState::Highlighted);
    recordButton_->setImage(platform::Image::named("task_record_icon@2x", {30, 30}));
    recordButton_->setCornerRadius(41);
    recordButton_->setClipsToBounds(true);
    recordButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender&) {
        if (auto screen = weak.lock()) screen->onPlayButtonClicked();
    });
    durationView_->addSubview(recordButton_);
    durationLabel_ = std::make_shared<platform::Label>(Rect(20, 60, 50, 20));
    durationLabel_->setBackgroundColor(platform::Color::clear());
    durationLabel_->setFont(platform::Font::system(14));
    durationLabel_->setTextColor(platform::Color::white());
    durationLabel_->setTextAlignment(platform::TextAlignment::Center);
    durationLabel_->setText(durationText(initialSeconds()));
    durationView_->addSubview(durationLabel_);
    recordView_->addSubview(durationView_);
    typeHummingButton_ = typeButton("label_task_humming");
    typeHummingButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender&) {
        if (auto screen = weak.lock()) screen->hummingButtonClicked();
    });
    recordView_->addSubview(typeHummingButton_);
    typeOriginalButton_ = typeButton("label_task_original");
    typeOriginalButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender&) {
        if (auto screen = weak.lock()) screen->originalButtonClicked();
    });
    recordView_->addSubview(typeOriginalButton_);
    // Needs recordView_'s frame and all three subviews, so it comes after they are built.
    relayoutRecordView();
    view()->addSubview(recordView_);
    bringNavBarToFront();
}

void VLTaskEditViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    std::weak_ptr<VLTaskEditViewController> weak = self();
    keyboardObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Keyboard::kWillChangeFrameNotification, [weak](const platform::Notification& note) {
            if (auto screen = weak.lock()) screen->keybodyFrameChanged(note);
        });
    // loadView has already built the type buttons and field, so an edited task can preselect its
    // type and fill in its text here.
    if (task_) {
        chooseType(task_->taskType);
        textField_->setText(task_->content.value_or(""));
    }
}

void VLTaskEditViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    // Makes this screen the clip player's delegate only while visible; viewWillDisappear calls
    // leave to undo it.
    TaskClipPlayback::follow(std::weak_ptr<AQPlayerDelegate>(self()));
}

void VLTaskEditViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    TaskClipPlayback::leave();
}

// Only 2 and 3 recolour the buttons. Any other value is stored with both buttons left as they
// were, so a task of type 0 shows both grey and its send is refused with task_choose_type.
void VLTaskEditViewController::chooseType(int type) {
    taskType_ = type;
    if (type == 2) {
        colour(typeHummingButton_, rgb(250, 182, 75));
        colour(typeOriginalButton_, kUnchosen);
    } else if (type == 3) {
        colour(typeOriginalButton_, rgb(86, 206, 107));
        colour(typeHummingButton_, kUnchosen);
    }
}

// --- playback ------------------------------------------------------------------------

void VLTaskEditViewController::onPlayButtonClicked() {
    auto player = TaskServices::shared().clipPlayer();
    if (!player) return;
    // An edited task streams from its URL under its task ID, while a new recording plays the local
    // file under the temp tag.
    TaskClipPlayback::toggle(*player, [this](AQPlayerManager& clips) {
        if (task_)
            clips.startUrl(task_->streamUrl.value_or(""), task_->taskID.value_or(""));
        else
            clips.startPath(recordPath_, kTempRecordTag);
    });
}

void VLTaskEditViewController::onAQPlayerBuffering(const std::string&) {}

// The work moves to the main queue before touching the timer. An existing timer is kept, so
// repeated begin callbacks never stack timers.
void VLTaskEditViewController::onAQPlayerBegin(const std::string&) {
    std::weak_ptr<VLTaskEditViewController> weak = self();
    platform::DispatchQueue::main()->async([weak] {
        auto screen = weak.lock();
        if (!screen || screen->progressTimer_) return;
        screen->progressTimer_ = platform::Timer::scheduled(kProgressInterval, true, [weak](const auto&) {
            if (auto s = weak.lock()) s->updateProgress();
        });
    });
}

// Stops and drops the timer, so the next begin starts a new one, and resets the ring and label to
// the full length.
void VLTaskEditViewController::onAQPlayerEnd(const std::string&) {
    std::weak_ptr<VLTaskEditViewController> weak = self();
    platform::DispatchQueue::main()->async([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        if (screen->progressTimer_) screen->progressTimer_->invalidate();
        screen->progressTimer_.reset();
        screen->progressView_->setPercent(0);
        screen->durationLabel_->setText(screen->durationText(screen->initialSeconds()));
    });
}

// For a 12-second clip at 4.6 seconds, the ring shows 0.383 and the label shows long(7.4) = 7.
// With no player the time reads 0, and a zero length shows an empty ring instead of dividing by
// zero.
void VLTaskEditViewController::updateProgress() {
    auto player = TaskServices::shared().clipPlayer();
    const double t = player ? player->getCurrentTime() : 0;
    // An edited task's length is known once its clip was fetched and decoded.
    if (recordDuration_ == 0) recordDuration_ = AQPlayerManager::getDuration(recordPath_);
    progressView_->setPercent(recordDuration_ > 0 ? float(t / recordDuration_) : 0.0f);
    durationLabel_->setText(durationText(std::max(0L, long(recordDuration_ - t))));
}

// --- layout --------------------------------------------------------------------------

void VLTaskEditViewController::keybodyFrameChanged(const platform::Notification& note) {
    // The keyboard's top becomes the bar's bottom edge, and the record area's height stretches
    // down to the bar's new top, so relayoutRecordView recentres everything on the new height
    // inside the same animation.
    auto move = platform::Keyboard::frameChange(note);
    if (!move) return;
    const double keyboardY = move->top;
    platform::View::animate(move->duration, [&] {
        Rect edit = editView_->frame();
        editView_->setFrame(Rect(edit.minX(), keyboardY - edit.height(), edit.width(), edit.height()));
        Rect record = recordView_->frame();
        recordView_->setFrame(
            Rect(record.minX(), record.minY(), record.width(), editView_->frame().minY() - record.minY()));
        relayoutRecordView();
    });
}

// The circle sits at the centre, and the type buttons at x 56 and 264 are mirror images across the
// 320-point width (320 - 56 = 264), all on the vertical middle.
void VLTaskEditViewController::relayoutRecordView() {
    const double h = recordView_->frame().height();
    const double w = recordView_->frame().width();
    durationView_->setCenter({w / 2, h / 2});
    typeHummingButton_->setCenter({56, h / 2});
    typeOriginalButton_->setCenter({264, h / 2});
}

// TaskEditBar decides the limit, and every refused edit is followed by a toast.
bool VLTaskEditViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                      const std::string& replacement) {
    if (TaskEditBar::allowsChange(field, *textField_, range, replacement)) return true;
    toastKey("label_content_out_of_limit");
    return false;
}

void VLTaskEditViewController::toastKey(const char* key) {
    HttpUtils::ShowAlertWithText(tasktext::localized(key), view());
}
