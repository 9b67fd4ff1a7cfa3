/*
 * Drives the microphone and routes its audio. Record's handlers pass each chunk through
 * RecordSingleton to NotifyDataReceived. By recType_, that call keeps the chunk as pre-roll while
 * idle, writes and streams it to the current ManualRun, or hands it to the automatic recogniser. A
 * manual run comes from beginRunLocked and takes the pre-roll with its first chunk. It ends in
 * stopRun, which posts the file name to the main thread; with a network, finishManualRun then
 * waits for the session on a global queue and delivers the answer on the main thread before the
 * run is released.
 */
#include "recognition/VLRecorderManager.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "recognition/HttpZorvekClient.h"
#include "recognition/Record.h"
#include "recognition/RecordSingleton.h"
#include "recognition/VLAutoRecognizer.h"
#include "recognition/VLManualRecognizer.h"
#include "recognition/ZorvekRecorderUtils.h"

namespace {

// Names a run's file after the clock's seconds with six decimals; for example, 12.5 becomes
// "12.500000.caf".
std::string runFileName(double secondsSince1970) {
    char name[64];
    std::snprintf(name, sizeof name, "%f.caf", secondsSince1970);
    return name;
}

}  // namespace

std::shared_ptr<VLRecorderManager> VLRecorderManager::create(VLRecognitionSettings::ClientMaker maker) {
    return std::make_shared<VLRecorderManager>(Private{}, std::move(maker));
}

VLRecorderManager::VLRecorderManager(Private, VLRecognitionSettings::ClientMaker maker) : maker_(std::move(maker)) {}

VLRecorderManager::~VLRecorderManager() {
    if (auto recognizer = std::exchange(autoClient_, nullptr)) recognizer->stopAutoRecognize();
    if (auto run = std::exchange(run_, nullptr)) {
        // The flag goes up before the session is cancelled, so a finishManualRun still in flight
        // delivers nothing.
        run->canceled.store(true);
        if (run->recognizer) run->recognizer->cancelManualRecognize();
    }
    // The last reference may go on the capture thread (a chunk was being
    // handed over when the owner let go); Record itself takes care that the
    // capture is not destroyed on its own thread.
    if (record_) {
        // Clearing the shared flag lets another manager's startRecord claim the microphone again.
        RecordSingleton::getInstance()->setIsRecording(false);
        record_.reset();
    }
}

// MARK: the microphone

void VLRecorderManager::startRecord() {
    std::lock_guard mic(micMutex_);
    auto recorder = RecordSingleton::getInstance();
    // Some manager's microphone already runs (or this one's).
    if (!recorder->claimRecording()) return;
    {
        std::lock_guard guard(mutex_);
        // A fresh microphone starts with an empty pre-roll, so no chunk from an earlier opening
        // can lead a run.
        preRoll_.clear();
        hasHeader_ = false;
    }

    Record::Handlers handlers;
    // The handlers look up RecordSingleton on every call, so chunks and errors reach whichever
    // delegate is current at that moment.
    handlers.onData = [](const std::uint8_t* bytes, std::size_t length, bool notRecording) {
        RecordSingleton::getInstance()->getData(bytes, length, notRecording);
    };
    handlers.onError = [](const std::string& message) { RecordSingleton::getInstance()->getError(message); };
    handlers.isRecording = [] { return RecordSingleton::getInstance()->isRecording(); };
    auto record = std::make_shared<Record>(std::move(handlers));
    // The delegate is set before the start, so the very first chunk already reaches this manager.
    recorder->setDelegate(weak_from_this());
    record->start();
    std::lock_guard guard(recordMutex_);
    record_ = std::move(record);
}

void VLRecorderManager::stopRecord() {
    std::lock_guard mic(micMutex_);
    std::shared_ptr<Record> closing;
    {
        std::lock_guard guard(recordMutex_);
        // The pointer leaves record_ under recordMutex_, and that lock is let go before the
        // blocking stop, so a level read meanwhile returns 0 at once.
        closing = std::exchange(record_, nullptr);
    }
    if (!closing) return;
    RecordSingleton::getInstance()->setIsRecording(false);
    // Blocks until the capture thread has ended; a level reader still holding
    // the Record lets it go afterwards.
    closing->stop();
}

float VLRecorderManager::getAveragePower() const {
    std::shared_ptr<Record> record;
    {
        std::lock_guard guard(recordMutex_);
        record = record_;
    }
    if (!record) return 0.0f;
    return RecordSingleton::getInstance()->getVolume(record->getAveragePower());
}

// MARK: chunks (capture thread)

void VLRecorderManager::NotifyDataReceived(const std::uint8_t* bytes, std::size_t length, bool /*flag*/) {
    if (!bytes || length == 0) return;
    std::shared_ptr<ManualRun> run;
    std::optional<std::deque<std::string>> header;
    std::shared_ptr<VLAutoRecognizer> autoRecognizer;
    {
        // Only the routing decision and the pre-roll hand-over happen under mutex_; file writes
        // and sends run after the lock is let go.
        std::lock_guard guard(mutex_);
        switch (recType_) {
            case kModeIdle:
                keepPreRollLocked(bytes, length);
                return;
            case kModeManual:
                // The exchange below clears hasHeader_, so only the first chunk of a run takes the
                // pre-roll. When no chunk arrived as pre-roll since the last hand-over, header
                // stays nullopt.
                run = run_;
                // The run's first chunk carries the pre-roll gathered before it.
                if (run && std::exchange(hasHeader_, false)) header = std::exchange(preRoll_, {});
                break;
            case kModeAuto:
                autoRecognizer = autoClient_;
                break;
            default:
                break;
        }
    }
    if (run) handleManualChunk(run, std::move(header), bytes, length);
    if (autoRecognizer) autoRecognizer->doRecognizeWithBuffer(bytes, length);
}

void VLRecorderManager::NotifyError(const std::string& message) {
    std::lock_guard guard(mutex_);
    // Only the latest error is kept, until the next manual start takes it.
    errorStr_ = message;
}

void VLRecorderManager::keepPreRollLocked(const std::uint8_t* bytes, std::size_t length) {
    hasHeader_ = true;
    preRoll_.emplace_back(reinterpret_cast<const char*>(bytes), length);
    while (preRoll_.size() > kPreRollChunks) preRoll_.pop_front();
}

void VLRecorderManager::handleManualChunk(const std::shared_ptr<ManualRun>& run,
                                          std::optional<std::deque<std::string>> header, const std::uint8_t* bytes,
                                          std::size_t length) {
    if (header) {
        if (!header->empty()) {
            std::string joined;
            // The reserve estimates each pre-roll chunk at the current chunk's length.
            joined.reserve(header->size() * length);
            for (const auto& chunk : *header) joined += chunk;
            appendToRunFile(*run, joined.data(), joined.size());
            // The pre-roll is written and sent as one buffer flagged as a header.
            if (sendToManual(*run, joined.data(), joined.size(), true)) run->hasResult = true;
        }
        // If the pre-roll alone brought the answer, the run stops, and the current chunk is
        // neither written nor sent.
        if (run->hasResult) {
            stopRun(run);
            return;
        }
    }
    // Every later chunk goes to the file. It is sent only in a networked run that has no answer
    // yet, and the first answer stops the run from the capture thread.
    appendToRunFile(*run, bytes, length);
    if (!run->hasResult && run->network && sendToManual(*run, bytes, length, false)) {
        run->hasResult = true;
        stopRun(run);
    }
}

bool VLRecorderManager::sendToManual(const ManualRun& run, const void* bytes, std::size_t length, bool isHeader) {
    return run.recognizer && run.recognizer->doRecognizeWithBuffer(bytes, length, isHeader);
}

void VLRecorderManager::appendToRunFile(const ManualRun& run, const void* bytes, std::size_t length) {
    if (!run.fileName.empty())
        ZorvekRecorderUtils::appendDataToFileWithData(std::string_view(static_cast<const char*>(bytes), length),
                                                      run.fileName);
}

// MARK: manual runs

void VLRecorderManager::startManualRecognize(bool hasNetwork) {
    // Automatic listening is switched off before mutex_ is taken, since stopAutoRecognize takes
    // mutex_ itself.
    if (autoClient()) stopAutoRecognize();
    std::string error;
    {
        std::lock_guard guard(mutex_);
        netAvaliable_ = hasNetwork;
        error = std::exchange(errorStr_, std::string());
        // With a pending capture error, no run begins; the error goes to onError once the lock is
        // let go.
        if (error.empty()) beginRunLocked(hasNetwork);
    }
    if (error.empty()) return;
    if (auto listener = recorderDelegate()) listener->onError(error);
}

void VLRecorderManager::beginRunLocked(bool hasNetwork) {
    if (!RecordSingleton::getInstance()->isRecording()) return;
    // A run still going (an offline run not yet stopped, or a networked run
    // whose session has not been let go) keeps its session and its file.
    if (run_) return;

    auto run = std::make_shared<ManualRun>();
    run->fileName = runFileName(platform::RunLoop::main().clock()->secondsSince1970());
    run->network = hasNetwork;
    // The session exists before the mode turns manual, so the first chunk of
    // the run (which carries the pre-roll) always finds it. Starting it only
    // queues work, so the lock stays brief.
    if (hasNetwork) {
        run->recognizer = std::make_shared<VLManualRecognizer>(maker_);
        run->recognizer->startManualRecognize();
    }
    // mFileName_ keeps the latest run's name even after that run is released.
    mFileName_ = run->fileName;
    run_ = run;
    // The mode turns manual last, once run_ is in place, under the same lock NotifyDataReceived
    // routes by.
    recType_ = kModeManual;
}

void VLRecorderManager::stopManualRecognize() {
    if (auto run = currentRun()) stopRun(run);
}

void VLRecorderManager::stopRun(const std::shared_ptr<ManualRun>& run) {
    std::lock_guard guard(mutex_);
    // A stop of a run that was cancelled or replaced meanwhile stops nothing.
    if (run != run_ || std::exchange(run->stopBegun, true)) return;
    if (run->recognizer) {
        auto self = shared_from_this();
        // The wait for the session's end runs on a high-priority global queue, so neither the
        // caller nor the capture thread blocks on it; the block holds self and run.
        platform::DispatchQueue::global(platform::DispatchQueue::Priority::High)->async([self, run] {
            self->finishManualRun(run);
        });
    } else {
        // An offline run: its file stops growing now.
        releaseRunLocked(run);
    }
    // Every stopped run posts its file name; insertIntoHistory is true only for an offline run.
    if (!run->fileName.empty()) sendMessage(run->fileName, !run->network);
}

void VLRecorderManager::finishManualRun(const std::shared_ptr<ManualRun>& run) {
    {
        std::lock_guard guard(mutex_);
        // A run cancelled before this point was already released by the cancel, so nothing is left
        // to do.
        if (run->canceled.load()) return;
        // Going idle before the blocking stop sends chunks captured meanwhile to the pre-roll
        // instead of this run.
        returnToIdleFromLocked(kModeManual);
    }
    run->recognizer->stopManualRecognize();  // blocks until the session has ended
    std::optional<std::string> answer = run->recognizer->getResult();
    // A cancel that came while the session was ending, or while the answer
    // waited for the main thread, also wins.
    platform::DispatchQueue::main()->sync([this, &run, &answer] {
        // run and answer are captured by reference; the sync call waits for the block, so both
        // stay valid while it runs.
        if (!run->canceled.load()) doResult(answer);
    });
    std::lock_guard guard(mutex_);
    // The release happens after the delivery, and only if no cancel or newer run replaced this
    // one.
    releaseRunLocked(run);
}

void VLRecorderManager::doResult(const std::optional<std::string>& answer) {
    if (auto listener = recorderDelegate()) listener->onResult(answer);
}

void VLRecorderManager::releaseRunLocked(const std::shared_ptr<ManualRun>& run) {
    if (run_ != run) return;
    run_.reset();
    returnToIdleFromLocked(kModeManual);
    // Clearing the pre-roll means the next run's header holds only chunks captured after this run
    // ended.
    preRoll_.clear();
}

void VLRecorderManager::sendMessage(const std::string& name, bool insertIntoHistory) {
    // The block holds the manager weakly, so a queued name keeps nothing alive and is dropped once
    // the manager is gone.
    std::weak_ptr<VLRecorderManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, name, insertIntoHistory] {
        auto self = weak.lock();
        if (!self) return;
        if (auto listener = self->recorderDelegate()) listener->onSaveFile(name, insertIntoHistory);
    });
}

void VLRecorderManager::cancelManualRecognize() {
    std::lock_guard guard(mutex_);
    cancelRunLocked();
}

void VLRecorderManager::cancelRunLocked() {
    auto run = run_;
    if (!run) return;
    // The flag is set before the session is cancelled, so a finishManualRun already past its first
    // check still skips the delivery.
    run->canceled.store(true);
    if (run->recognizer) run->recognizer->cancelManualRecognize();
    releaseRunLocked(run);
}

void VLRecorderManager::returnToIdleFromLocked(unsigned mode) {
    // Only the mode that is ending goes back to idle: a late stop of a manual
    // run must not switch automatic listening off, and the other way round.
    if (recType_ == mode) recType_ = kModeIdle;
}

// MARK: automatic listening

void VLRecorderManager::startAutoRecognize() {
    if (!RecordSingleton::getInstance()->isRecording()) return;
    std::lock_guard guard(mutex_);
    if (autoClient_) return;
    // A manual run in progress is abandoned without delivering anything.
    cancelRunLocked();
    // Starting only queues the recogniser's loop, so the lock stays brief.
    auto recognizer = std::make_shared<VLAutoRecognizer>(maker_);
    // The recogniser holds the manager weakly, so its answers stop once the manager is gone.
    recognizer->setDelegate(std::weak_ptr<VLAutoRecognizerDelegate>(weak_from_this()));
    recognizer->startAutoRecognize();
    autoClient_ = recognizer;
    recType_ = kModeAuto;
}

void VLRecorderManager::stopAutoRecognize() {
    std::shared_ptr<VLAutoRecognizer> recognizer;
    {
        std::lock_guard guard(mutex_);
        // The mode returns to idle only if it is still automatic; the recogniser is stopped after
        // the lock is let go.
        returnToIdleFromLocked(kModeAuto);
        recognizer = std::exchange(autoClient_, nullptr);
    }
    if (recognizer) recognizer->stopAutoRecognize();
}

void VLRecorderManager::onAutoResult(const std::optional<std::string>& answer) {
    std::shared_ptr<AutoRecorderDelegate> listener;
    {
        std::lock_guard guard(mutex_);
        // The listener is copied out under the lock and called after it, on the recogniser's
        // queue.
        listener = autoDelegate_.lock();
    }
    if (listener) listener->onAutoRecorderResult(answer);
}

// MARK: saved recordings

void VLRecorderManager::recognizeLocalData(const std::string& pathOrName) {
    // A missing file returns without any delivery, as does a factory that makes no client.
    auto data = ZorvekRecorderUtils::ReadDataFromFile(pathOrName);
    if (!data) return;
    auto client = maker_(VLRecognitionSettings::savedAppKey(), ZorvekRecorderUtils::GetCompress(), std::nullopt);
    if (!client) return;
    client->startRecognize(false);
    // Example: 2500 bytes go as slices of 1024, 1024 and 452; the loop ends early once a slice
    // brings the answer.
    for (std::size_t offset = 0; offset < data->size(); offset += kLocalSliceBytes) {
        const std::size_t length = std::min(kLocalSliceBytes, data->size() - offset);
        if (client->doRecognize(data->data() + offset, length, false)) break;
    }
    client->stopRecognize();
    std::optional<std::string> answer = client->getResult();
    // The sync call waits for the main thread, so answer stays valid by reference and the method
    // returns only after onResult has run.
    platform::DispatchQueue::main()->sync([this, &answer] { doResult(answer); });
}

// MARK: accessors

void VLRecorderManager::setDelegate(std::weak_ptr<RecorderDelegate> delegate) {
    std::lock_guard guard(mutex_);
    delegate_ = std::move(delegate);
}

void VLRecorderManager::setAutoDelegate(std::weak_ptr<AutoRecorderDelegate> delegate) {
    std::lock_guard guard(mutex_);
    autoDelegate_ = std::move(delegate);
}

std::shared_ptr<RecorderDelegate> VLRecorderManager::recorderDelegate() const {
    std::lock_guard guard(mutex_);
    return delegate_.lock();
}

std::string VLRecorderManager::fileName() const {
    std::lock_guard guard(mutex_);
    return mFileName_;
}

std::shared_ptr<VLManualRecognizer> VLRecorderManager::manualClient() const {
    std::lock_guard guard(mutex_);
    // nullptr also for an offline run, which has no recogniser.
    return run_ ? run_->recognizer : nullptr;
}

std::shared_ptr<VLRecorderManager::ManualRun> VLRecorderManager::currentRun() const {
    std::lock_guard guard(mutex_);
    return run_;
}

unsigned VLRecorderManager::recType() const {
    std::lock_guard guard(mutex_);
    return recType_;
}

bool VLRecorderManager::netAvaliable() const {
    std::lock_guard guard(mutex_);
    return netAvaliable_;
}

std::size_t VLRecorderManager::preRollChunks() const {
    std::lock_guard guard(mutex_);
    return preRoll_.size();
}

std::shared_ptr<VLAutoRecognizer> VLRecorderManager::autoClient() const {
    std::lock_guard guard(mutex_);
    return autoClient_;
}
