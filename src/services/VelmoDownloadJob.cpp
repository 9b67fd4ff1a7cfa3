/*
 * Runs one song's download in two stages: when the record has no address, a GET to the stream-link
 * path asks for one, then a FileDownloadOperation writes the file to the manager's download path
 * in range requests. Every callback captures the job weakly and reports through liveDelegate,
 * which goes silent once reqRemove sets the removed flag. Pausing parks a fetch's answer in
 * parkedFetch_ and pauses the transfer; a later startDownload continues that same request or
 * resumes that same operation, so keeping the job picks up where it stopped. Progress and sizes
 * sit in atomics for readers.
 */
#include "services/VelmoDownloadJob.h"

#include "common/AppSettings.h"
#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/VLError.h"
#include "services/DownloadFailure.h"
#include "services/VelmoDownloadManager.h"

namespace {
// Shared by every job of the process and read when a transfer is created, so a change reaches only
// later transfers.
std::int64_t transferChunkSize = platform::FileDownloadOperation::kDefaultChunkSize;
}

void VelmoDownloadJob::setTransferChunkSize(std::int64_t bytes) {
    // Zero or a negative size falls back to the default chunk size.
    transferChunkSize = bytes > 0 ? bytes : platform::FileDownloadOperation::kDefaultChunkSize;
}

// The Private tag routes construction through make_shared, which weak_from_this in fetchUrl and
// download relies on. Record and manager are both held weakly, so the job keeps neither alive.
std::shared_ptr<VelmoDownloadJob> VelmoDownloadJob::initWithDelegate(std::weak_ptr<VelmoDownloadDelegate> delegate,
                                                                     const std::shared_ptr<DBDownloadItem>& item) {
    auto job = std::make_shared<VelmoDownloadJob>(Private{});
    job->delegate_ = std::move(delegate);
    job->entry_ = item;
    return job;
}

std::shared_ptr<VelmoDownloadDelegate> VelmoDownloadJob::liveDelegate() const {
    // Once removed, every report is dropped here, whatever callback is still on its way.
    if (remove_.load()) return nullptr;
    return delegate_.lock();
}

void VelmoDownloadJob::startDownload() {
    auto entry = entry_.lock();
    if (!entry) return;
    // A file already on disk finishes at once: onEnd with no waiting report and no network.
    if (entry->isLocalFileExist()) {
        if (auto delegate = liveDelegate()) delegate->onEnd(entry);
        return;
    }
    // Waiting is reported before either stage starts; the manager writes the record's row on this
    // report.
    if (auto delegate = liveDelegate()) delegate->onWaiting(entry);
    if (!entry->url)
        fetchUrl();
    else
        download(*entry->url);
}

void VelmoDownloadJob::fetchUrl() {
    auto entry = entry_.lock();
    if (!entry) return;
    // Resuming a paused fetch: if its answer already came it runs now from parkedFetch_, otherwise
    // clearing the flag lets the answer go straight through when it arrives.
    if (fetchOp_ && fetchPaused_) {
        fetchPaused_ = false;
        if (auto parked = std::exchange(parkedFetch_, nullptr)) parked();
        return;
    }
    std::string url = AppSettings::webApiUrl(kStreamLinkPath) + "?" +
                      HttpUtils::queryString({{"md5", entry->md5sum.value_or("")}, {"version", "1.0"}});
    std::weak_ptr<VelmoDownloadJob> weak = weak_from_this();
    // The request is held before it can answer: answers arrive on a later
    // turn of the main run loop.
    fetchOp_ = HttpUtils::doGet(
        url,
        [weak](const std::string& bytes) {
            auto self = weak.lock();
            if (!self) return;
            // While paused, only the latest outcome is kept; it replaces any parked one.
            if (self->fetchPaused_) {
                self->parkedFetch_ = [weak, bytes] {
                    if (auto job = weak.lock()) job->onFetchSuccess(bytes);
                };
                return;
            }
            self->onFetchSuccess(bytes);
        },
        [weak](const platform::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            // A cancellation caused by reqRemove ends here without a report.
            if (error.code == platform::kURLErrorCancelled && self->remove_.load()) return;
            if (self->fetchPaused_) {
                self->parkedFetch_ = [weak, error] {
                    if (auto job = weak.lock()) job->onFetchError(error);
                };
                return;
            }
            self->onFetchError(error);
        });
}

void VelmoDownloadJob::onFetchSuccess(const std::string& bytes) {
    fetchOp_.reset();
    auto entry = entry_.lock();
    if (!entry) return;
    nlohmann::json root = ApiAnswer::decode(bytes);
    // Only code 1 with an object "data" counts; the address from "mp3link" is stored on the
    // record, so a later start skips the fetch.
    if (root.is_object() && integerForKey(root, "code") == 1 && root.contains("data") &&
        root["data"].is_object()) {
        entry->url = stringForKey(root["data"], "mp3link");
        download(*entry->url);
        return;
    }
    // Any other answer, undecodable bytes included, is reported like a failed request.
    onFetchError(VLError::errorWithCode(VLError::InvalidStreamUrl));
}

void VelmoDownloadJob::onFetchError(const platform::Error& error) {
    fetchOp_.reset();
    // addressFailureFor turns the request error into the error the manager passes on to its
    // listeners.
    const platform::Error reported = addressFailureFor(error);
    if (auto delegate = liveDelegate())
        if (auto entry = entry_.lock()) delegate->onError(entry, reported);
}

void VelmoDownloadJob::download(const std::string& url) {
    auto entry = entry_.lock();
    if (!entry) return;
    // A paused transfer resumes in place instead of starting over.
    if (downloadOp_ && downloadOp_->isPaused()) {
        downloadOp_->resume();
        return;
    }
    downloadOp_ = platform::FileDownloadOperation::create(url, VelmoDownloadManager::pathForDownloadedFile(*entry),
                                                          kMaxSongFileBytes);
    // Partial data is deleted on cancel by default, which reqRemove relies on; onTransferEnd turns
    // this off to keep it.
    downloadOp_->setDeletesPartialDataOnCancel(true);
    downloadOp_->setChunkSize(transferChunkSize);
    std::weak_ptr<VelmoDownloadJob> weak = weak_from_this();
    // Handlers capture the job weakly, so the operation does not keep it alive.
    downloadOp_->setProgressHandler([weak](std::int64_t received, std::int64_t expected) {
        if (auto self = weak.lock()) self->onTransferProgress(received, expected);
    });
    downloadOp_->setCompletion([weak](const std::optional<platform::HttpError>& error) {
        if (auto self = weak.lock()) self->onTransferEnd(error);
    });
    downloadOp_->start();
}

void VelmoDownloadJob::onTransferProgress(std::int64_t received, std::int64_t expected) {
    downloadedSize_ = static_cast<std::uint64_t>(received);
    totalSize_ = static_cast<std::uint64_t>(expected);
    // Without a known size there is no percentage to tell.
    if (expected <= 0) return;
    // Example: 2,500,000 of 10,000,000 bytes gives 25; further bytes that still give 25 report
    // nothing, so listeners hear at most one report per percent step.
    int percent = static_cast<int>(received * 100 / expected);
    if (percent == progress_.load() || remove_.load()) return;
    progress_ = percent;
    if (auto delegate = liveDelegate())
        if (auto entry = entry_.lock()) delegate->onProgress(entry);
}

void VelmoDownloadJob::onTransferEnd(const std::optional<platform::HttpError>& error) {
    // After reqRemove neither success nor failure is reported.
    if (remove_.load()) return;
    auto entry = entry_.lock();
    if (!error) {
        if (auto delegate = liveDelegate())
            if (entry) delegate->onEnd(entry);
        return;
    }
    // The next attempt makes a new transfer, which resumes from the partial
    // data; so this one is dropped without deleting it.
    if (auto op = std::exchange(downloadOp_, nullptr)) {
        op->setDeletesPartialDataOnCancel(false);
        op->cancel();
    }
    if (auto delegate = liveDelegate())
        if (entry) delegate->onError(entry, downloadFailureFor({error->domain, error->code, error->description}));
}

void VelmoDownloadJob::reqPause() {
    // A running fetch is flagged, not cancelled; its callbacks then park the answer.
    if (fetchOp_) fetchPaused_ = true;
    if (downloadOp_) downloadOp_->pause();
    // The pause is reported even when nothing was in flight.
    if (auto delegate = liveDelegate())
        if (auto entry = entry_.lock()) delegate->onPause(entry);
}

void VelmoDownloadJob::reqRemove() {
    // The flag is set first, so reports the cancellations trigger find the job removed; cancelling
    // the transfer deletes its partial data.
    remove_ = true;
    parkedFetch_ = nullptr;
    fetchPaused_ = false;
    if (auto op = std::exchange(fetchOp_, nullptr)) op->cancel();
    if (auto op = std::exchange(downloadOp_, nullptr)) op->cancel();
}
