/*
 * Runs the home listening screen. loadView stacks the listening animation, the idle circles, the
 * listen button, the ring for automatic mode, the hint (for Simplified Chinese only), the
 * automatic switch with its result strip, and the top bar. setupAnimationUI and restoreUI swap
 * between the idle look and the listening look. The notifications for going to the background and
 * coming back stop the recorder and restart it if it was running. Closures and timers hold only
 * weak pointers, so the controller must be owned by a shared_ptr before its view loads.
 */
#include "screens/home/VLMainViewController.h"

#include <cstdio>

#include "common/AnalyticsUtils.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "player/VelmoPlayer.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/AutoResultCard.h"
#include "screens/home/NoResultPanel.h"
#include "screens/home/RecordAnimationView.h"
#include "screens/home/RecorderView.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

constexpr const char* kEnterBackNotification = "enter_back";
constexpr const char* kEnterForeignNotification = "enter_foreign";
// The tab bar's height, for the automatic result strip just above it.
constexpr double kTabBarHeight = 66;

}  // namespace

VLMainViewController::VLMainViewController(HomeRoutes routes) : routes_(std::move(routes)) {}

// Observers are dropped first and every timer is cancelled, so no callback runs against a
// controller being destroyed.
VLMainViewController::~VLMainViewController() {
    observers_.clear();
    for (auto* timer : {&minRecordTimer_, &recordTimer_, &searchTimer_, &volumeTimer_, &autoRecorderTimer_})
        cancelTimer(*timer);
}

// Valid only while a shared_ptr owns the controller, because shared_from_this requires shared
// ownership.
std::shared_ptr<VLMainViewController> VLMainViewController::self() {
    return std::static_pointer_cast<VLMainViewController>(shared_from_this());
}

std::weak_ptr<VLMainViewController> VLMainViewController::weakSelf() { return self(); }

bool VLMainViewController::isZhHans() const { return platform::Device::language() == "zh-Hans"; }

// MARK: composition

void VLMainViewController::loadView() {
    const double width = platform::Device::screenWidth();
    const double height = platform::Device::screenHeight();
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    root->setBackgroundColor(platform::Color::white());
    setView(root);

    // The listening views are added before the listen button and the top bar last. Later subviews
    // draw on top, so the button stays above the circles and the bar above everything.
    buildListeningViews();
    // Centres the square button on the screen. On a 320 by 568 screen it starts at ((320 - size) /
    // 2, (568 - size) / 2).
    const Rect buttonFrame((width - kListenButtonSize) / 2, (height - kListenButtonSize) / 2, kListenButtonSize,
                           kListenButtonSize);
    listenButton_ = platform::construct<platform::Button>(buttonFrame);
    listenButton_->setTag(kListenButtonTag);
    listenButton_->setImage(platform::Image::named("main_listen", {kListenButtonSize, kListenButtonSize}));
    // A corner radius of half the side, with clipping on, makes the square button round.
    listenButton_->setCornerRadius(kListenButtonSize / 2);
    listenButton_->setClipsToBounds(true);
    listenButton_->addAction(platform::ControlEvent::TouchUpInside, [weak = weakSelf()](auto&) {
        if (auto self = weak.lock()) self->startOrstopRecord();
    });
    root->addSubview(listenButton_);

    // The ring uses the button's frame so it circles the button, and it stays hidden until
    // addAutoRotation shows it.
    autoRotateView_ = std::make_shared<platform::ImageView>(buttonFrame);
    autoRotateView_->setImage(platform::Image::named("main_auto_ring", {kListenButtonSize, kListenButtonSize}));
    autoRotateView_->setHidden(true);
    root->addSubview(autoRotateView_);

    if (isZhHans()) {
        // The hint is centred 70 points above the button's top edge.
        hintImage_ = std::make_shared<platform::ImageView>(Rect((width - 160) / 2, buttonFrame.origin.y - 70, 160, 40));
        hintImage_->setImage(platform::Image::named("main_hint", {160, 40}));
        root->addSubview(hintImage_);
    }

    buildAutoRecorderViews();
    buildTopBar();
    // The no-result panel is made here but not added to the view.
    noResultPanel_ = platform::construct<NoResultPanel>(width);
}

void VLMainViewController::buildListeningViews() {
    const platform::Rect full(0, 0, platform::Device::screenWidth(), platform::Device::screenHeight());
    // The listening animation, hidden until a run starts.
    recordAnimationView_ = platform::construct<RecordAnimationView>(full);
    recordAnimationView_->setHidden(true);
    recordAnimationView_->cancelBtn()->setTag(kCancelButtonTag);
    recordAnimationView_->cancelBtn()->addAction(platform::ControlEvent::TouchUpInside, [weak = weakSelf()](auto&) {
        if (auto self = weak.lock()) self->cancelMyRecgonize();
    });
    view()->addSubview(recordAnimationView_);
    // The idle circles.
    recorderView_ = platform::construct<RecorderView>(full);
    // The circles ignore touches so that they never capture taps.
    recorderView_->setUserInteractionEnabled(false);
    view()->addSubview(recorderView_);
}

void VLMainViewController::buildAutoRecorderViews() {
    const double width = platform::Device::screenWidth();
    const double height = platform::Device::screenHeight();
    // The switch row sits 36 points below the button's bottom edge, which is at (height + size) /
    // 2.
    const double y = (height + kListenButtonSize) / 2 + 36;
    // The switch takes the left side of centre and its label the right side, at the same y.
    autoRecorderSwitcher_ = std::make_shared<platform::Switch>(Rect(width / 2 - 66, y, 51, 31));
    autoRecorderSwitcher_->setTag(kAutoSwitchTag);
    autoRecorderSwitcher_->setOnTintColor(rgb(29, 111, 224));
    autoRecorderSwitcher_->addAction(platform::ControlEvent::ValueChanged, [weak = weakSelf()](auto&) {
        if (auto self = weak.lock()) self->onAutoRecorderSwitcherChanged();
    });
    view()->addSubview(autoRecorderSwitcher_);

    autoRecorderSwitcherLabel_ = std::make_shared<platform::Label>(Rect(width / 2 - 8, y, 90, 31));
    autoRecorderSwitcherLabel_->setFont(platform::Font::system(15));
    view()->addSubview(autoRecorderSwitcherLabel_);
    // Gives the label its text for the switch's initial off state.
    updateAutoLabel(false);

    // The strip sits directly above the tab bar, at y = height - 66 - AutoResultCard::kHeight.
    autoResultView_ = std::make_shared<platform::View>(
        Rect(0, height - kTabBarHeight - AutoResultCard::kHeight, width, AutoResultCard::kHeight));
    autoResultView_->setBackgroundColor(platform::Color::clear());
    autoResultView_->setClipsToBounds(true);
    autoResultView_->setHidden(true);
    view()->addSubview(autoResultView_);
}

void VLMainViewController::buildTopBar() {
    const double width = platform::Device::screenWidth();
    topBar_ = std::make_shared<platform::View>(Rect(0, 0, width, kTopBarHeight));
    topBar_->setBackgroundColor(platform::Color::white());

    historyButton_ = platform::construct<platform::Button>(Rect(4, 20, 44, 44));
    historyButton_->setTag(kHistoryButtonTag);
    historyButton_->setImage(platform::Image::named("main_history", {44, 44}));
    historyButton_->addAction(platform::ControlEvent::TouchUpInside, [weak = weakSelf()](auto&) {
        if (auto self = weak.lock()) self->onHistoryButtonClicked();
    });
    topBar_->addSubview(historyButton_);

    // The dot lies on the history button's upper right corner and stays hidden until a new result
    // is marked.
    newResultDot_ = std::make_shared<platform::View>(Rect(34, 10, 6, 6));
    newResultDot_->setBackgroundColor(rgb(230, 40, 40));
    newResultDot_->setCornerRadius(3);
    newResultDot_->setUserInteractionEnabled(false);
    newResultDot_->setHidden(true);
    historyButton_->addSubview(newResultDot_);

    auto logo = std::make_shared<platform::ImageView>(Rect((width - 110) / 2, 27, 110, 30));
    logo->setImage(platform::Image::named(isZhHans() ? "main_logo_zh" : "main_logo_en", {110, 30}));
    topBar_->addSubview(logo);

    searchButton_ = platform::construct<platform::Button>(Rect(width - 48, 20, 44, 44));
    searchButton_->setTag(kSearchButtonTag);
    searchButton_->setImage(platform::Image::named("main_search", {44, 44}));
    searchButton_->addAction(platform::ControlEvent::TouchUpInside, [weak = weakSelf()](auto&) {
        if (auto self = weak.lock()) self->onSearchButtonClicked();
    });
    topBar_->addSubview(searchButton_);

    auto hairline = std::make_shared<platform::View>(Rect(0, kTopBarHeight - 0.5, width, 0.5));
    hairline->setBackgroundColor(platform::Color::gray(0.8));
    topBar_->addSubview(hairline);
    view()->addSubview(topBar_);
}

void VLMainViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observer tokens are kept in observers_ so that the destructor can clear them.
    observers_.push_back(center.addObserver(kEnterBackNotification, [weak = weakSelf()](const auto&) {
        if (auto self = weak.lock()) self->enterBackGround();
    }));
    observers_.push_back(center.addObserver(kEnterForeignNotification, [weak = weakSelf()](const auto&) {
        if (auto self = weak.lock()) self->enterForeignGround();
    }));
}

// MARK: life cycle

void VLMainViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    if (recorderView_) recorderView_->resumeAnimation();
    // Recording starts on appearance only while the player is not playing.
    if (!VelmoPlayer::shareInstance()->isPlaying()) startRecorder();
    // When the recorder manager reports type 1, the rotating ring is shown again on appearance.
    if (mRecorderManager_ && mRecorderManager_->recType() == 1) addAutoRotation();
}

void VLMainViewController::viewDidDisappear(bool animated) {
    platform::ViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    // Leaving the screen stops recording and the ring, and viewWillAppear starts them again.
    stopRecorder();
    removeAutoRotation();
    // Covered by another screen, the idle circles would pulse unseen.
    if (recorderView_) recorderView_->pauseAnimation();
}

void VLMainViewController::enterBackGround() {
    // A start still on its way counts as running.
    bool wanted;
    {
        // captureWanted_ is read under captureMutex_ because it is shared with code outside this
        // method.
        std::lock_guard guard(captureMutex_);
        wanted = captureWanted_;
    }
    // Recording is remembered only with a recorder manager, and only when the state is not idle or
    // a start is pending. enterForeignGround restarts only in that case.
    isRecording_ = mRecorderManager_ && (recordState_.get() != HomeRecordState::kIdle || wanted);
    stopRecorder();
    removeAutoRotation();
}

void VLMainViewController::enterForeignGround() {
    if (isRecording_) startRecorder();
    if (mRecorderManager_ && mRecorderManager_->recType() == 1) addAutoRotation();
}

void VLMainViewController::onHistoryButtonClicked() {
    AnalyticsUtils::event("show_history");
    // Opening history clears the new-result mark.
    newResultDot_->removeAllAnimations();
    newResultDot_->setHidden(true);
    // The history screen is told to open on automatic results when the recorder manager reports
    // type 1.
    bool autoFirst = mRecorderManager_ && mRecorderManager_->recType() == 1;
    routes_.showHistory(autoFirst, std::weak_ptr<HistoryViewDelegate>(self()));
}

void VLMainViewController::onSearchButtonClicked() { routes_.showTextSearch(); }

// MARK: the two looks

bool VLMainViewController::isListeningLookShown() const {
    return recordAnimationView_ && !recordAnimationView_->isHidden();
}

void VLMainViewController::setupAnimationUI() {
    // The listen button shrinks to 85 percent while listening and is restored to identity in
    // restoreUI.
    platform::View::animate(0.1, [this] { listenButton_->setTransform(platform::AffineTransform::scale(0.85, 0.85)); });
    if (auto delegate = mainViewDelegate_.lock()) delegate->hiddenTabBar(true, nullptr);
    recorderView_->closeAnimation();
    // The hint joins the fade only when it exists, which is only for Simplified Chinese.
    std::vector<std::shared_ptr<platform::View>> fading{recorderView_, autoRecorderSwitcher_,
                                                        autoRecorderSwitcherLabel_};
    if (hintImage_) fading.push_back(hintImage_);
    platform::View::animate(
        0.2,
        [this, fading] {
            for (const auto& v : fading) v->setAlpha(0);
            auto frame = topBar_->frame();
            // The top bar slides up by its own height, just out of view.
            frame.origin.y = -frame.size.height;
            topBar_->setFrame(frame);
        },
        [weak = weakSelf(), fading](bool) {
            // A run that ended within the fade keeps its idle look.
            auto self = weak.lock();
            if (!self || !self->isListeningLookShown()) return;
            for (const auto& v : fading) v->setHidden(true);
        });
    recordAnimationView_->setHidden(false);
    // The listening phase of the animation begins once it is in place.
    platform::DispatchQueue::main()->afterSeconds(0.5, [weak = weakSelf()] {
        if (auto self = weak.lock(); self && self->isListeningLookShown()) self->startListeningAnimation();
    });
    // Any earlier volume timer is cancelled first so that only one feeds the animation.
    cancelTimer(volumeTimer_);
    volumeTimer_ = startTimer(kVolumeInterval, true, [](VLMainViewController& self) { self.recordVolumeTimerAction(); });
}

void VLMainViewController::restoreUI() {
    // The work runs on the main thread, at once when already there and queued otherwise. A
    // controller destroyed or unloaded by then is skipped.
    auto work = [weak = weakSelf()] {
        auto self = weak.lock();
        if (!self || !self->isViewLoaded()) return;
        platform::View::animate(0.1,
                                [self] { self->listenButton_->setTransform(platform::AffineTransform::identity()); });
        if (auto delegate = self->mainViewDelegate_.lock()) delegate->hiddenTabBar(false, nullptr);
        self->stopListeningAnimation();
        std::vector<std::shared_ptr<platform::View>> shown{self->autoRecorderSwitcher_,
                                                           self->autoRecorderSwitcherLabel_};
        // The hint gives way to the result strip while automatic listening runs.
        if (self->hintImage_ && !self->autoRecorderSwitcher_->isOn()) shown.push_back(self->hintImage_);
        // The circles are made transparent before being unhidden so that they fade in rather than
        // pop in.
        self->recorderView_->setAlpha(0);
        self->recorderView_->setHidden(false);
        platform::View::animate(
            0.2,
            [self, shown] {
                self->recorderView_->setAlpha(1);
                for (const auto& v : shown) v->setAlpha(1);
                auto frame = self->topBar_->frame();
                frame.origin.y = 0;
                self->topBar_->setFrame(frame);
            },
            [shown](bool) {
                for (const auto& v : shown) v->setHidden(false);
            });
        // The listening animation is hidden at once while the idle parts fade back in.
        self->recordAnimationView_->setHidden(true);
        cancelTimer(self->volumeTimer_);
        self->recorderView_->openAnimation();
    };
    if (platform::RunLoop::main().isMainThread()) work();
    else platform::DispatchQueue::main()->async(work);
}

void VLMainViewController::startListeningAnimation() { recordAnimationView_->startAnimation(); }

void VLMainViewController::showSearchingAnimation() { recordAnimationView_->startSearchAnimation(); }

void VLMainViewController::stopListeningAnimation() { recordAnimationView_->stopAnimation(); }

void VLMainViewController::feedListeningLevel(float level) { recordAnimationView_->setVolume(level); }

// Pads each part to two digits. For 125 seconds, 125 / 60 = 2 and 125 % 60 = 5, giving "02:05". A
// part of 10 or more prints as is, so 600 seconds gives "10:00".
std::string VLMainViewController::secondToTimeFormatStr(int seconds) {
    auto formatNumber = [](int n) {
        char text[16];
        std::snprintf(text, sizeof text, n > 9 ? "%d" : "0%d", n);
        return std::string(text);
    };
    return formatNumber(seconds / 60) + ":" + formatNumber(seconds % 60);
}
