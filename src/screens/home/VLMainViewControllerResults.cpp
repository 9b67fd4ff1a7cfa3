// The answer side of the home screen: what a manual run's answer opens, the
// history row it leaves, the run's recording, and the no-result panel.

#include <filesystem>

#include "common/AnalyticsUtils.h"
#include "common/FileInside.h"
#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "common/UnreadableAnswer.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "screens/home/HomeAnswer.h"
#include "screens/home/NoResultPanel.h"
#include "screens/home/VLMainViewController.h"
#include "storage/DBHistory2Item.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr const char* kSingleResultStatistic = "6";
constexpr double kPanelSeconds = 0.3;
constexpr double kCoverAlpha = 0.4;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

// The engine names the recording; only a plain file name in the documents
// directory is accepted.
std::optional<std::filesystem::path> documentFile(const std::string& name) {
    auto file = documentsFile(name);
    if (!file || file->filename().string() != name) return std::nullopt;
    return file;
}

}  // namespace

void VLMainViewController::onResult(const std::optional<std::string>& answer) {
    if (!answer || *answer == "null") return;
    // An answer of a run the screen no longer waits for (abandoned, or
    // already ended) must not end a newer one or reopen a closed screen.
    if (!runActive_) return;
    runActive_ = false;

    stopRecognize();
    restoreUI();
    cancelTimer(searchTimer_);
    endRunState();

    const std::string& text = *answer;
    auto classified = HomeAnswer::classify(text);
    switch (classified.kind()) {
        case HomeAnswer::Kind::Error:
            AnalyticsUtils::event("no_result");
            if (classified.errorEvent()) AnalyticsUtils::event(*classified.errorEvent());
            showNoResult();
            return;
        case HomeAnswer::Kind::Unreadable:
            // Not "nothing found": the service answered, and what it said
            // could not be read. Nothing of it is kept.
            UnreadableAnswer::show(view());
            return;
        case HomeAnswer::Kind::Empty:
            return;
        case HomeAnswer::Kind::One:
            AnalyticsUtils::event("single_result");
            if (auto md5sum = classified.firstMd5sum()) {
                VelmoDatabase::addUserStatistic(kSingleResultStatistic, *md5sum);
                showSingleResult(text, true);
            }
            break;
        case HomeAnswer::Kind::Many:
            AnalyticsUtils::event("humming_result");
            showMultiResult(text);
            break;
        case HomeAnswer::Kind::NotAnArray:
            break;
    }
    // The answer is shown either way; the user hears once that it was not kept.
    if (!VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, "", text)) {
        NotKeptAlert::history(view());
        return;
    }
    VLSyncUtils::pushManualHistory();
}

void VLMainViewController::onSaveFile(const std::string& fileName, bool insertIntoHistory) {
    if (!insertIntoHistory) {
        restoreRecordFileAsTempFile(fileName);
        return;
    }
    // A run without a network: its recording waits in the history for a
    // later recognition.
    AnalyticsUtils::event("save_file");
    cancelTimer(recordTimer_);
    cancelTimer(searchTimer_);
    auto file = documentFile(fileName);
    const bool kept = file && VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, file->string(), std::nullopt);
    if (kept)
        HttpUtils::ShowAlertWithText(localized("label_recorder_save_file"), view());
    else
        NotKeptAlert::history(view());
    restoreUI();
    endRunState();
    runActive_ = false;
}

void VLMainViewController::onError(const std::string& message) {
    platform::DispatchQueue::main()->async([weak = weakSelf(), message] {
        auto self = weak.lock();
        if (!self || message.empty()) return;
        HttpUtils::ShowAlertWithText(localized("label_recorder_inuse"), self->view());
        cancelTimer(self->recordTimer_);
        cancelTimer(self->searchTimer_);
        cancelTimer(self->minRecordTimer_);
        self->runActive_ = false;
        self->restoreAudio();
        self->restoreUI();
    });
}

void VLMainViewController::showSingleResult(const std::string& answer, bool fromRecorder) {
    auto track = HomeAnswer::firstTrack(answer);
    if (!track) return;
    routes_.presentSingle(self(), track, fromRecorder);
}

void VLMainViewController::showMultiResult(const std::string& answer) { routes_.showMultiResult(answer); }

// The last recording made with a network becomes the task composer's
// recording; best effort, as the composer copes without one.
void VLMainViewController::restoreRecordFileAsTempFile(const std::string& fileName) {
    auto source = documentFile(fileName);
    if (!source) return;
    const auto target = platform::Directories::standard().caches() / kTempRecordingName;
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
    std::filesystem::remove(target, ignored);
    std::filesystem::rename(*source, target, ignored);
}

// MARK: the no-result panel

void VLMainViewController::showNoResult() {
    if (!cover_) {
        cover_ = std::make_shared<platform::View>(view()->bounds());
        cover_->setBackgroundColor(platform::Color::black());
        cover_->setAlpha(0);
        cover_->setTag(kCoverTag);
        auto tap = std::make_shared<platform::TapGestureRecognizer>([weak = weakSelf()](auto&) {
            if (auto self = weak.lock()) self->closeNoResult(nullptr);
        });
        cover_->addGestureRecognizer(tap);
        noResultPanel_->setRetryAction([weak = weakSelf()] {
            auto self = weak.lock();
            if (!self) return;
            self->closeNoResult([weak] {
                auto self = weak.lock();
                if (!self) return;
                // Retrying with the capture off starts it, as a tap on the
                // listen button would.
                if (self->recordState_.get() == HomeRecordState::kIdle) {
                    std::lock_guard guard(self->captureMutex_);
                    self->startCaptureNowLocked();
                    self->recordState_.set(HomeRecordState::kReady);
                }
                self->startRecognize();
                AnalyticsUtils::event("start_rec");
            });
        });
        noResultPanel_->setTaskAction([weak = weakSelf()] {
            if (auto self = weak.lock()) self->closeNoResult([routes = self->routes_] { routes.showTaskComposer(); });
        });
    }
    if (noResultShown_) return;
    noResultShown_ = true;
    view()->addSubview(cover_);
    view()->addSubview(noResultPanel_);
    const double height = platform::Device::screenHeight();
    platform::View::animate(kPanelSeconds, [this, height] {
        cover_->setAlpha(kCoverAlpha);
        auto frame = noResultPanel_->frame();
        frame.origin.y = (kTopBarHeight + height - 64) / 2 - NoResultPanel::kHeight / 2;
        noResultPanel_->setFrame(frame);
    });
}

void VLMainViewController::closeNoResult(std::function<void()> then) {
    if (!noResultShown_) return;
    noResultShown_ = false;
    const double height = platform::Device::screenHeight();
    platform::View::animate(
        kPanelSeconds,
        [this, height] {
            auto frame = noResultPanel_->frame();
            frame.origin.y = kTopBarHeight + height - 64;
            noResultPanel_->setFrame(frame);
            cover_->setAlpha(0);
        },
        [weak = weakSelf(), then = std::move(then)](bool) {
            auto self = weak.lock();
            if (!self) return;
            // A panel shown again meanwhile stays.
            if (!self->noResultShown_) {
                auto frame = self->noResultPanel_->frame();
                frame.origin.y = -NoResultPanel::kHeight;
                self->noResultPanel_->setFrame(frame);
                self->noResultPanel_->removeFromSuperview();
                self->cover_->removeFromSuperview();
            }
            if (then) then();
        });
}
