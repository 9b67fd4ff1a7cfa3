// Automatic listening on the home screen: the switch, the countdown, each
// automatic answer with its history row, and its announcements.

#include <cmath>

#include "common/AnalyticsUtils.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LocalNotifications.h"
#include "platform/ui/Animation.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "recognition/FailedAnswer.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/AutoResultCard.h"
#include "screens/home/VLMainViewController.h"
#include "kit/ShellColors.h"
#include "storage/DBHistory2Item.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"
#include "platform/foundation/JsonLimits.h"

namespace {

// Source tag given to every Track built from an automatic card, so the player can tell those
// tracks apart.
constexpr const char* kAutoTrackSource = "src_auto_history";
// Compared with HttpUtils::getNetworkType(); while the Wi-Fi-only setting is "on", any other type
// makes switchAutoOn refuse.
constexpr int kWifiNetworkType = 4;
constexpr double kRotationSeconds = 20;
// A card slides in for 0.3 s, stays 5 s after the slide ends, then fades for 1 s and is removed,
// about 6.3 s on screen in all.
constexpr double kCardSlideSeconds = 0.3;
constexpr double kCardStaySeconds = 5;
constexpr double kCardFadeSeconds = 1;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

void VLMainViewController::onAutoRecorderSwitcherChanged() {
    if (autoRecorderSwitcher_->isOn()) switchAutoOn();
    else switchAutoOff();
}

// The order matters: the network check first, then the capture, then cancelling a manual run, then
// starting the automatic mode and checking that the engine really entered it.
void VLMainViewController::switchAutoOn() {
    auto& defaults = platform::UserDefaults::standard();
    // On first use the Wi-Fi-only setting is stored as "on", so a fresh install refuses automatic
    // listening off Wi-Fi until the user changes it.
    if (!defaults.objectForKey(kWifiOnlyKey)) {
        defaults.setObject(kWifiOnlyKey, "on");
        defaults.synchronize();
    }
    if (defaults.stringForKey(kWifiOnlyKey) == "on" && HttpUtils::getNetworkType() != kWifiNetworkType) {
        HttpUtils::ShowAlertWithText(localized("label_auto_search_wifi"), view());
        autoRecorderSwitcher_->setOn(false);
        return;
    }
    AnalyticsUtils::event("start_auto");
    ensureManager();

    // The mode needs the capture: start it when it is off (no network when
    // the screen came, say), so the switch never shows "on" over a closed
    // microphone.
    {
        // The lock covers both the capture start and the state write, so a reconcileCapture block
        // that runs late finds the capture wanted and on, and does nothing. setIf only moves Idle
        // to Ready and leaves a Recording or Waiting state alone.
        std::lock_guard guard(captureMutex_);
        startCaptureNowLocked();
        recordState_.setIf(HomeRecordState::kIdle, HomeRecordState::kReady);
    }
    // A manual run that is recording or waiting is cancelled. runActive_ is cleared so the screen
    // no longer awaits that run's answer.
    if (mRecorderManager_->recType() != VLRecorderManager::kModeAuto) {
        unsigned state = recordState_.get();
        if (state == HomeRecordState::kRecording || state == HomeRecordState::kWaiting) {
            mRecorderManager_->cancelManualRecognize();
            // setIf uses the state read above, so a state that changed in between is kept.
            recordState_.setIf(state, HomeRecordState::kReady);
            runActive_ = false;
        }
    }
    if (VelmoPlayer::shareInstance()->isPlaying()) VelmoPlayer::shareInstance()->pause();
    // The delegate is set before the start so the first automatic answer already reaches this
    // screen. A weak_ptr is passed, so the engine does not keep the screen alive.
    mRecorderManager_->setAutoDelegate(std::weak_ptr<AutoRecorderDelegate>(self()));
    mRecorderManager_->startAutoRecognize();
    // The engine's mode is checked again after the start. If it did not switch to automatic, the
    // microphone is treated as busy and the switch goes back off; the capture started above stays
    // on.
    if (mRecorderManager_->recType() != VLRecorderManager::kModeAuto) {
        HttpUtils::ShowAlertWithText(localized("label_recorder_inuse"), view());
        autoRecorderSwitcher_->setOn(false);
        return;
    }

    autoResultView_->setHidden(false);
    view()->bringSubviewToFront(autoResultView_);
    if (hintImage_) hintImage_->setHidden(true);
    autoRotateView_->setHidden(false);
    addAutoRotation();
    // The countdown restarts from 1799 seconds each time. Cancelling the old timer first keeps a
    // single repeating timer.
    autoRecorderTimeRemain_ = kAutoRecorderSeconds;
    updateAutoLabel(true);
    cancelTimer(autoRecorderTimer_);
    autoRecorderTimer_ = startTimer(1, true, [](VLMainViewController& self) { self.autoRecorderTimerAction(); });
}

// Also reached when the countdown runs out. It undoes the automatic look, stops the mode only if
// the engine is in it, and empties the results memory that accept consults.
void VLMainViewController::switchAutoOff() {
    AnalyticsUtils::event("stop_auto");
    cancelTimer(autoRecorderTimer_);
    autoRecorderTimeRemain_ = kAutoRecorderSeconds;
    autoResultView_->setHidden(true);
    if (hintImage_) hintImage_->setHidden(false);
    updateAutoLabel(false);
    autoRotateView_->setHidden(true);
    autoRotateView_->removeAllAnimations();
    if (mRecorderManager_ && mRecorderManager_->recType() == VLRecorderManager::kModeAuto) {
        mRecorderManager_->stopAutoRecognize();
    }
    autoRecorderResults_.clear();
    // The mode kept the microphone for itself; with the screen gone it closes now.
    if (mRecorderManager_) {
        // stopRecorder left the microphone open while the mode was on. If the screen no longer
        // wants the capture, a queued reconcile now closes it, because the mode is off. If the
        // capture is still wanted, it stays open.
        bool wanted;
        {
            std::lock_guard guard(captureMutex_);
            wanted = captureWanted_;
        }
        if (!wanted)
            recordQueue_->async([weak = weakSelf()] {
                if (auto self = weak.lock()) self->reconcileCapture();
            });
    }
}

// Trace: the switch shows 29:59, the first tick shows 29:58, and after 1799 ticks the remainder
// hits 0 and the mode switches off.
void VLMainViewController::autoRecorderTimerAction() {
    --autoRecorderTimeRemain_;
    if (autoRecorderTimeRemain_ > 0) {
        updateAutoLabel(true);
        return;
    }
    cancelTimer(autoRecorderTimer_);
    autoRecorderSwitcher_->setOn(false);
    switchAutoOff();
}

void VLMainViewController::updateAutoLabel(bool on) {
    // The countdown text while on, the localized label when off. Same blue, fully opaque when on
    // and at half alpha when off.
    autoRecorderSwitcherLabel_->setText(on ? secondToTimeFormatStr(autoRecorderTimeRemain_) : localized("main_auto"));
    autoRecorderSwitcherLabel_->setTextColor(rgb(29, 111, 224, on ? 1 : 0.5));
}

void VLMainViewController::addAutoRotation() {
    // A rotation already under the key is kept, so repeated calls never stack animations.
    if (!autoRotateView_ || autoRotateView_->animationForKey(kAutoRotateAnimationKey)) return;
    auto rotation = platform::Animation::basic("transform.rotation.z");
    rotation->fromValue = 0.0;
    // One full turn every 20 s, repeated forever.
    rotation->toValue = 2 * M_PI;
    rotation->duration = kRotationSeconds;
    rotation->repeatCount = platform::Animation::kForever;
    autoRotateView_->addAnimation(rotation, kAutoRotateAnimationKey);
}

void VLMainViewController::removeAutoRotation() {
    if (autoRotateView_) autoRotateView_->removeAnimation(kAutoRotateAnimationKey);
}

// MARK: automatic answers

void VLMainViewController::onAutoRecorderResult(const std::optional<std::string>& answer) {
    // Runs on the automatic recogniser's queue. A missing or failed answer is dropped silently.
    if (!answer || isFailedAnswer(*answer)) return;
    auto json = platform::parseUntrustedJson(*answer);
    // Only a JSON array of exactly one object counts, so an answer with two candidates is ignored.
    if (!json.is_array() || json.size() != 1 || !json[0].is_object()) return;
    const auto& song = json[0];
    const std::string md5sum = stringForKey(song, "md5sum");
    const std::string title = stringForKey(song, "name");
    const std::string artist = stringForKey(song, "artist_name");
    // A song that accept refuses stops here: no analytics event, no card, no history row.
    if (!autoRecorderResults_.accept(song, md5sum)) return;
    AnalyticsUtils::event("auto_result");

    // The view work hops to the main thread and is skipped if the screen is gone or its view is
    // not loaded.
    platform::DispatchQueue::main()->async([weak = weakSelf(), md5sum, title, artist] {
        auto self = weak.lock();
        if (!self || !self->isViewLoaded()) return;
        self->notifyAutoRecorderNewResult();
        self->showAutoResult(md5sum, title, artist);
        self->showAutoResultLocalNotification(title, artist);
    });
    // The card and the notification announce the song either way; a refused
    // row is said on screen as a manual run's is, and nothing is pushed.
    if (!VelmoDatabase::addToHistory(DBHistory2Item::kAutoTable, "", *answer)) {
        platform::DispatchQueue::main()->async([weak = weakSelf()] {
            auto self = weak.lock();
            if (self && self->isViewLoaded()) NotKeptAlert::history(self->view());
        });
        return;
    }
    // Pushing and posting happen only for a stored row.
    VLSyncUtils::pushAutoHistory();
    platform::NotificationCenter::defaultCenter().post(kAutoNewResultNotification);
}

void VLMainViewController::notifyAutoRecorderNewResult() {
    newResultDot_->setHidden(false);
    // Clearing first restarts the blink for each new result: 0.3 s out and back, ten times, about
    // 6 s.
    newResultDot_->removeAllAnimations();
    auto blink = platform::Animation::basic("opacity");
    blink->fromValue = 1.0;
    blink->toValue = 0.0;
    blink->duration = 0.3;
    blink->curve = platform::AnimationCurve::EaseIn;
    blink->autoreverses = true;
    blink->repeatCount = 10;
    blink->removedOnCompletion = false;
    newResultDot_->addAnimation(blink, "opacity");
}

void VLMainViewController::showAutoResult(const std::string& md5sum, const std::string& title,
                                          const std::string& artist) {
    auto card = platform::construct<AutoResultCard>(md5sum, title, artist, [weak = weakSelf()] {
        if (auto self = weak.lock()) self->didAutoResultClicked();
    });
    card->setTag(kAutoCardTag);
    auto frame = card->frame();
    // The card starts just past the right edge of the area and slides to x = 0, over any earlier
    // cards still shown.
    frame.origin.x = autoResultView_->bounds().size.width;
    card->setFrame(frame);
    autoResultView_->addSubview(card);
    autoResultViews_.push_back(card);
    std::weak_ptr<AutoResultCard> weakCard = card;
    platform::View::animate(
        kCardSlideSeconds,
        [card] {
            auto f = card->frame();
            f.origin.x = 0;
            card->setFrame(f);
        },
        [weak = weakSelf(), weakCard, md5sum, title, artist](bool) {
            auto self = weak.lock();
            if (!self) return;
            // Set only when the slide ends, and always to the newest card's song. A tap on any
            // card opens this track, and it stays after the card is removed.
            self->autoResultTrack_ = Track::create(title, artist, md5sum, std::nullopt, std::nullopt, 0,
                                                   std::string(kAutoTrackSource), std::nullopt, true);
            // The captures are weak, so a screen or card that is already gone ends the sequence
            // without touching anything.
            platform::DispatchQueue::main()->afterSeconds(kCardStaySeconds, [weak, weakCard] {
                auto card = weakCard.lock();
                if (!card) return;
                platform::View::animate(
                    kCardFadeSeconds, [card] { card->setAlpha(0); },
                    [weak, weakCard](bool) {
                        auto self = weak.lock();
                        auto card = weakCard.lock();
                        if (!self || !card) return;
                        card->removeFromSuperview();
                        // autoResultViews_ therefore lists only the cards still on screen.
                        std::erase(self->autoResultViews_, card);
                    });
            });
        });
}

void VLMainViewController::didAutoResultClicked() {
    // Nothing happens before the first card's slide has finished.
    if (!autoResultTrack_) return;
    platform::NotificationCenter::defaultCenter().post(kShowMusicPlayerNotification, autoResultTrack_);
}

void VLMainViewController::showAutoResultLocalNotification(const std::string& title, const std::string& artist) {
    platform::LocalNotifications::Notification note;
    note.body = title + " - " + artist;
    note.action = "View";
    // The stored count plus one; this code does not write the count back.
    note.badgeNumber = platform::UserDefaults::standard().integerForKey(kAutoBadgeKey, 0) + 1;
    // Zero delay: the notification fires at once.
    note.fireAfterSeconds = 0;
    platform::LocalNotifications::shared().schedule(note);
}
