// A stored recording that found nothing, recognised again: the progress
// dialog while it runs, then the row updated or removed and the answer opened.
#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "library/HistoryViewController.h"
#include "library/LibraryServices.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/Localization.h"
#include "recognition/FailedAnswer.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr const char* kManual = DBHistory2Item::kManualTable;

// An answer that is not even JSON counts as a failure here too: the row and
// its recording stay, rather than being dropped as an answer without songs.
bool isFailedOrUnreadable(const std::string& answer) {
    return platform::parseUntrustedJson(answer).is_discarded() || isFailedAnswer(answer);
}

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

void HistoryViewController::recognizeAgain(int row) {
    curIndex_ = row;
    recognizing_ = true;
    progress_ = HttpUtils::showProgressDialog(localized("label_recognizing_file"), view());
    std::string path = normalHistorys_[size_t(row)]->path;
    auto self = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    std::weak_ptr<HistoryViewController> weak = self;
    auto recognize = LibraryServices::shared().recognizeLocalData;
    platform::DispatchQueue::global()->async([weak, path, recognize] {
        if (recognize) recognize(path, std::weak_ptr<RecorderDelegate>(weak.lock()));
        platform::DispatchQueue::main()->async([weak] {
            auto screen = weak.lock();
            if (!screen) return;
            screen->recognizing_ = false;
            HttpUtils::hideProgressDialog(std::exchange(screen->progress_, nullptr));
        });
    });
}

void HistoryViewController::onResult(const std::optional<std::string>& answer) {
    if (curIndex_ < 0 || size_t(curIndex_) >= normalHistorys_.size()) return;
    auto item = normalHistorys_[size_t(curIndex_)];
    if (!answer || isFailedOrUnreadable(*answer)) {
        HttpUtils::ShowAlertWithText(localized("label_no_result"), view());
        return;
    }
    auto tracks = DBHistory2Item::parseTracksFromResult(*answer);
    if (tracks.empty()) {
        HttpUtils::ShowAlertWithText(localized("label_no_result"), view());
        // The recording goes only with its row.
        if (VelmoDatabase::markHistoryRemovedInTable(kManual, item->historyID, 1)) {
            item->removeLocalFile();
            dropShownRow(item);
        }
        // The list is read again in steps: a heavy history is no block.
        startRead(false);
        return;
    }
    // A refused result keeps the row unrecognised with its recording; the answer is shown all the same.
    if (VelmoDatabase::updateHistoryResultInTable(kManual, item->historyID, *answer)) {
        item->removeLocalFile();
        dropShownRow(item);
    } else {
        NotKeptAlert::history(view());
    }
    startRead(false);
    if (auto delegate = delegate_.lock()) {
        if (tracks.size() == 1)
            delegate->goSingleResult(*answer);
        else
            delegate->goMultiResult(*answer);
    }
}

void HistoryViewController::dropShownRow(const std::shared_ptr<DBHistory2Item>& item) {
    // The row is no longer a waiting recording (its file is gone): until the
    // list's read again in steps shows it where it now belongs, it is not
    // offered to be recognised again.
    std::erase(normalHistorys_, item);
    curIndex_ = -1;
    normalTable_->reloadData();
}
