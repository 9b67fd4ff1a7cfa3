// The home screen's capture, its manual run and the run's four timers.

#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "config/VLConfig.h"
#include "platform/foundation/Localization.h"
#include "player/VelmoPlayer.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/VLMainViewController.h"

namespace {

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

void VLMainViewController::ensureManager() {
    if (mRecorderManager_) return;
    mRecorderManager_ = VLRecorderManager::create();
    recordQueue_ = platform::DispatchQueue::concurrent(kRecorderQueueLabel);
    manualQueue_ = platform::DispatchQueue::serial(kManualQueueLabel);
}

// MARK: the capture

void VLMainViewController::startRecorder() {
    ensureManager();
    if (!HttpUtils::isNetworkAvailable()) return;
    {
        std::lock_guard guard(captureMutex_);
        captureWanted_ = true;
        // Already running and no stop on its way: nothing to do.
        if (captureOn_) return;
    }
    recordQueue_->async([weak = weakSelf()] {
        if (auto self = weak.lock()) self->reconcileCapture();
    });
}

void VLMainViewController::stopRecorder(std::function<void()> thenOnMain) {
    ensureManager();
    // The screen no longer wants the capture, even while automatic listening
    // keeps the microphone: when that mode ends, the microphone closes.
    {
        std::lock_guard guard(captureMutex_);
        captureWanted_ = false;
    }
    if (mRecorderManager_->recType() == VLRecorderManager::kModeAuto) return;
    unsigned state = recordState_.get();
    // Behind the run's queued start, so a start still on its way is cancelled too.
    if (state == HomeRecordState::kReady || state == HomeRecordState::kRecording)
        onManualQueue([](VLMainViewController&, VLRecorderManager& manager) { manager.cancelManualRecognize(); });
    recordQueue_->async([weak = weakSelf(), then = std::move(thenOnMain)] {
        auto self = weak.lock();
        if (!self) return;
        self->reconcileCapture();
        if (then) platform::DispatchQueue::main()->async(then);
    });
}

// Start and stop blocks on the concurrent recorder queue may run in any
// order and late: each applies the screen's wish as it is when the block
// runs, under the lock that also covers the state write, so a late block
// never undoes a newer start or stop.
void VLMainViewController::reconcileCapture() {
    std::lock_guard guard(captureMutex_);
    if (captureWanted_ && !captureOn_) {
        mRecorderManager_->startRecord();
        captureOn_ = true;
        recordState_.setIf(HomeRecordState::kIdle, HomeRecordState::kReady);
    } else if (!captureWanted_ && captureOn_ && mRecorderManager_->recType() != VLRecorderManager::kModeAuto) {
        mRecorderManager_->stopRecord();
        captureOn_ = false;
        recordState_.set(HomeRecordState::kIdle);
    }
}

// captureMutex_ held.
void VLMainViewController::startCaptureNowLocked() {
    captureWanted_ = true;
    if (!captureOn_) {
        mRecorderManager_->startRecord();
        captureOn_ = true;
    }
}

bool VLMainViewController::isCaptureOn() {
    std::lock_guard guard(captureMutex_);
    return captureOn_;
}

void VLMainViewController::restoreAudio() {
    stopRecorder([weak = weakSelf()] {
        if (auto self = weak.lock()) self->startRecorder();
    });
}

// The end of a run: ready again, unless the capture stopped meanwhile.
bool VLMainViewController::endRunState() {
    return recordState_.setIf(HomeRecordState::kRecording, HomeRecordState::kReady) ||
           recordState_.setIf(HomeRecordState::kWaiting, HomeRecordState::kReady);
}

// MARK: the run

void VLMainViewController::startOrstopRecord() {
    switch (recordState_.get()) {
        case HomeRecordState::kIdle: {
            // A tap starts the capture on the spot, with or without a network.
            ensureManager();
            {
                std::lock_guard guard(captureMutex_);
                startCaptureNowLocked();
                recordState_.set(HomeRecordState::kReady);
            }
            [[fallthrough]];
        }
        case HomeRecordState::kReady:
            startRecognize();
            cancelTimer(minRecordTimer_);
            minRecordTimer_ = startTimer(VLConfig::currentConfig()->minStartStopInterval(), false,
                                         [](VLMainViewController& self) { self.minRecordTimer_.reset(); });
            AnalyticsUtils::event("start_rec");
            break;
        case HomeRecordState::kRecording:
            if (minRecordTimer_) {
                HttpUtils::ShowAlertWithText(localized("label_min_record_time"), view());
                return;
            }
            stopRecognize();
            AnalyticsUtils::event("stop_rec");
            startSearchPhase();
            break;
        default:
            break;
    }
}

void VLMainViewController::startRecognize() {
    ensureManager();
    if (mRecorderManager_->recType() == VLRecorderManager::kModeAuto) {
        HttpUtils::ShowAlertWithText(localized("label_stop_auto_search"), view());
        return;
    }
    cancelTimer(recordTimer_);
    auto config = VLConfig::currentConfig();
    recordTimer_ = startTimer(config->recordTime() - config->preRecordTime(), false,
                              [](VLMainViewController& self) { self.recordTimerAction(); });
    recordState_.set(HomeRecordState::kRecording);
    runActive_ = true;
    const bool network = HttpUtils::isNetworkAvailable();
    onManualQueue([network](VLMainViewController& self, VLRecorderManager& manager) {
        manager.setDelegate(std::weak_ptr<RecorderDelegate>(self.self()));
        manager.startManualRecognize(network);
    });
    VelmoPlayer::shareInstance()->pause();
    setupAnimationUI();
}

void VLMainViewController::stopRecognize() {
    cancelTimer(recordTimer_);
    cancelTimer(minRecordTimer_);
    if (mRecorderManager_ && recordState_.get() == HomeRecordState::kRecording &&
        mRecorderManager_->recType() != VLRecorderManager::kModeAuto) {
        recordState_.set(HomeRecordState::kWaiting);
        onManualQueue([](VLMainViewController&, VLRecorderManager& manager) { manager.stopManualRecognize(); });
    }
}

// Recording ended by the limit or by a tap: the answer is awaited.
void VLMainViewController::startSearchPhase() {
    cancelTimer(searchTimer_);
    cancelTimer(volumeTimer_);
    searchTimer_ = startTimer(VLConfig::currentConfig()->stopTimeout(), false,
                              [](VLMainViewController& self) { self.searchTimerAction(); });
    showSearchingAnimation();
}

void VLMainViewController::recordTimerAction() {
    recordTimer_.reset();
    stopRecognize();
    startSearchPhase();
}

void VLMainViewController::searchTimerAction() {
    searchTimer_.reset();
    AnalyticsUtils::event("rec_timeout");
    showNoResult();
    // The engine turns idle as soon as it has stopped a run, long before the
    // answer comes; the screen abandons the run whenever it still waits.
    if (mRecorderManager_ && recordState_.get() == HomeRecordState::kWaiting &&
        mRecorderManager_->recType() != VLRecorderManager::kModeAuto) {
        mRecorderManager_->setDelegate({});
        onManualQueue([](VLMainViewController&, VLRecorderManager& manager) {
            manager.cancelManualRecognize();
            manager.setDelegate({});
        });
        recordState_.setIf(HomeRecordState::kWaiting, HomeRecordState::kReady);
        runActive_ = false;
    }
    restoreUI();
}

void VLMainViewController::cancelMyRecgonize() {
    AnalyticsUtils::event("cancel_rec");
    cancelTimer(recordTimer_);
    cancelTimer(searchTimer_);
    cancelTimer(minRecordTimer_);
    if (mRecorderManager_ && mRecorderManager_->recType() != VLRecorderManager::kModeAuto) {
        // The serial queue keeps this cancel ahead of the next run's start,
        // so the screen is ready again at once. Until that start sets it
        // again, no delegate: an answer of the abandoned run already on its
        // way to the main thread finds nobody.
        mRecorderManager_->setDelegate({});
        onManualQueue([](VLMainViewController&, VLRecorderManager& manager) {
            manager.cancelManualRecognize();
            manager.setDelegate({});
        });
        endRunState();
        runActive_ = false;
    }
    restoreUI();
}

void VLMainViewController::recordVolumeTimerAction() {
    if (!mRecorderManager_ || !isListeningLookShown()) return;
    feedListeningLevel(mRecorderManager_->getAveragePower());
}

void VLMainViewController::onManualQueue(std::function<void(VLMainViewController&, VLRecorderManager&)> block) {
    ensureManager();
    manualQueue_->async([weak = weakSelf(), manager = mRecorderManager_, block = std::move(block)] {
        if (auto self = weak.lock()) block(*self, *manager);
    });
}

void VLMainViewController::waitForQueuedEngineWork() {
    if (manualQueue_) manualQueue_->sync([] {});
}

// MARK: timers

std::shared_ptr<platform::Timer> VLMainViewController::startTimer(double seconds, bool repeats,
                                                                  std::function<void(VLMainViewController&)> action) {
    return platform::Timer::scheduled(seconds, repeats, [weak = weakSelf(), action = std::move(action)](const auto&) {
        if (auto self = weak.lock()) action(*self);
    });
}

void VLMainViewController::cancelTimer(std::shared_ptr<platform::Timer>& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

bool VLMainViewController::isTimerPending(const std::string& name) const {
    const std::shared_ptr<platform::Timer>* timer = nullptr;
    if (name == "minRecordTimer") timer = &minRecordTimer_;
    else if (name == "recordTimer") timer = &recordTimer_;
    else if (name == "searchTimer") timer = &searchTimer_;
    else if (name == "volumeTimer") timer = &volumeTimer_;
    else if (name == "autoRecorderTimer") timer = &autoRecorderTimer_;
    return timer && *timer && (*timer)->isValid();
}
