#include "recognition/VLRecorderManager.h"

#include <algorithm>
#include <cstdio>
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

// The manager whose chunk handler runs on this thread right now, so that a
// manager released from inside its own chunk handler does not destroy the
// capture that is calling it.
thread_local const VLRecorderManager* tlsDelivering = nullptr;

struct DeliveringScope {
    const VLRecorderManager* previous;
    explicit DeliveringScope(const VLRecorderManager* manager) : previous(tlsDelivering) { tlsDelivering = manager; }
    ~DeliveringScope() { tlsDelivering = previous; }
};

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
    if (auto recognizer = std::exchange(manualClient_, nullptr)) {
        isCanceled_.store(true);
        recognizer->cancelManualRecognize();
    }
    if (record_) {
        RecordSingleton::getInstance()->setIsRecording(false);
        if (tlsDelivering == this) {
            // Stopping from the handler is allowed; destroying the capture
            // under its own callback is not, so that waits for another thread.
            record_->stop();
            std::shared_ptr<Record> later(std::move(record_));
            platform::DispatchQueue::global()->async([later] {});
        } else {
            record_.reset();
        }
    }
}

// MARK: the microphone

void VLRecorderManager::startRecord() {
    auto recorder = RecordSingleton::getInstance();
    std::lock_guard guard(recordMutex_);
    if (recorder->isRecording()) return;
    manualArr_.removeAllObjects();
    hasHeader_.store(false);

    Record::Handlers handlers;
    handlers.onData = [](const std::uint8_t* bytes, std::size_t length, bool notRecording) {
        RecordSingleton::getInstance()->getData(bytes, length, notRecording);
    };
    handlers.onError = [](const std::string& message) { RecordSingleton::getInstance()->getError(message); };
    handlers.isRecording = [] { return RecordSingleton::getInstance()->isRecording(); };
    record_ = std::make_unique<Record>(std::move(handlers));
    recorder->setDelegate(weak_from_this());
    recorder->setIsRecording(true);
    record_->start();
}

void VLRecorderManager::stopRecord() {
    std::unique_ptr<Record> closing;
    {
        std::lock_guard guard(recordMutex_);
        if (!record_) return;
        RecordSingleton::getInstance()->setIsRecording(false);
        record_->stop();
        closing = std::move(record_);
    }
}

float VLRecorderManager::getAveragePower() const {
    std::lock_guard guard(recordMutex_);
    if (!record_) return 0.0f;
    return RecordSingleton::getInstance()->getVolume(record_->getAveragePower());
}

// MARK: chunks (capture thread)

void VLRecorderManager::NotifyDataReceived(const std::uint8_t* bytes, std::size_t length, bool /*flag*/) {
    if (!bytes || length == 0) return;
    DeliveringScope scope(this);
    switch (recType_.load()) {
        case kModeIdle:
            push(bytes, length);
            break;
        case kModeManual:
            handleManualChunk(bytes, length);
            break;
        case kModeAuto:
            if (auto recognizer = autoClient()) recognizer->doRecognizeWithBuffer(bytes, length);
            break;
        default:
            break;
    }
}

void VLRecorderManager::NotifyError(const std::string& message) {
    std::lock_guard guard(stateMutex_);
    errorStr_ = message;
}

void VLRecorderManager::push(const std::uint8_t* bytes, std::size_t length) {
    hasHeader_.store(true);
    manualArr_.addObject(std::string(reinterpret_cast<const char*>(bytes), length));
    while (manualArr_.count() > kPreRollChunks) manualArr_.removeObjectAtIndex(0);
}

void VLRecorderManager::handleManualChunk(const std::uint8_t* bytes, std::size_t length) {
    if (hasHeader_.exchange(false)) {
        auto chunks = manualArr_.snapshot();
        manualArr_.removeAllObjects();
        if (!chunks.empty()) {
            std::string header;
            header.reserve(chunks.size() * length);
            for (const auto& chunk : chunks) header += chunk;
            appendToRunFile(header.data(), header.size());
            if (sendToManual(header.data(), header.size(), true)) hasResult_.store(true);
        }
        if (hasResult_.load()) {
            stopManualRecognize();
            return;
        }
    }
    appendToRunFile(bytes, length);
    if (!hasResult_.load() && netAvaliable_.load() && sendToManual(bytes, length, false)) {
        hasResult_.store(true);
        stopManualRecognize();
    }
}

bool VLRecorderManager::sendToManual(const void* bytes, std::size_t length, bool isHeader) {
    std::lock_guard guard(manualMutex_);
    return manualClient_ && manualClient_->doRecognizeWithBuffer(bytes, length, isHeader);
}

void VLRecorderManager::appendToRunFile(const void* bytes, std::size_t length) {
    std::string name = fileName();
    if (!name.empty())
        ZorvekRecorderUtils::appendDataToFileWithData(std::string_view(static_cast<const char*>(bytes), length), name);
}

// MARK: manual runs

void VLRecorderManager::startManualRecognize(bool hasNetwork) {
    if (autoClient()) stopAutoRecognize();
    std::lock_guard control(controlMutex_);
    netAvaliable_.store(hasNetwork);

    std::string error;
    {
        std::lock_guard guard(stateMutex_);
        error = std::exchange(errorStr_, std::string());
    }
    if (!error.empty()) {
        if (auto listener = recorderDelegate()) listener->onError(error);
        return;
    }
    if (!RecordSingleton::getInstance()->isRecording() || manualClient()) return;
    // A run still going (an offline run not yet stopped) keeps its file.
    if (!stopBegun_.load()) return;

    const std::string name = runFileName(platform::RunLoop::main().clock()->secondsSince1970());
    hasResult_.store(false);
    isCanceled_.store(false);
    // The session exists before the mode turns manual, so the first chunk of
    // the run (which carries the pre-roll) always finds it.
    if (hasNetwork) {
        auto recognizer = std::make_shared<VLManualRecognizer>(maker_);
        recognizer->startManualRecognize();
        std::lock_guard guard(manualMutex_);
        manualClient_ = std::move(recognizer);
    }
    {
        std::lock_guard guard(stateMutex_);
        mFileName_ = name;
    }
    stopBegun_.store(false);
    recType_.store(kModeManual);
}

void VLRecorderManager::stopManualRecognize() {
    std::lock_guard control(controlMutex_);
    if (stopBegun_.exchange(true)) return;
    if (auto recognizer = manualClient()) {
        auto self = shared_from_this();
        platform::DispatchQueue::global(platform::DispatchQueue::Priority::High)->async([self, recognizer] {
            self->finishManualRun(recognizer);
        });
    } else if (recType_.load() == kModeManual) {
        // An offline run: its file stops growing now.
        returnToIdleFrom(kModeManual);
        manualArr_.removeAllObjects();
    }
    std::string name = fileName();
    if (!name.empty()) sendMessage(name, !netAvaliable_.load());
}

void VLRecorderManager::finishManualRun(const std::shared_ptr<VLManualRecognizer>& recognizer) {
    if (isCanceled_.load()) return;
    returnToIdleFrom(kModeManual);
    recognizer->stopManualRecognize();  // blocks until the session has ended
    std::optional<std::string> answer = recognizer->getResult();
    // A cancel that came while the session was ending also wins.
    if (isCanceled_.load()) return;
    platform::DispatchQueue::main()->sync([this, &answer] { doResult(answer); });
    doRelease();
}

void VLRecorderManager::doResult(const std::optional<std::string>& answer) {
    if (auto listener = recorderDelegate()) listener->onResult(answer);
}

void VLRecorderManager::doRelease() {
    returnToIdleFrom(kModeManual);
    manualArr_.removeAllObjects();
    std::lock_guard guard(manualMutex_);
    manualClient_.reset();
}

void VLRecorderManager::sendMessage(const std::string& name, bool insertIntoHistory) {
    std::weak_ptr<VLRecorderManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, name, insertIntoHistory] {
        auto self = weak.lock();
        if (!self) return;
        if (auto listener = self->recorderDelegate()) listener->onSaveFile(name, insertIntoHistory);
    });
}

void VLRecorderManager::cancelManualRecognize() {
    std::lock_guard control(controlMutex_);
    cancelRun();
}

void VLRecorderManager::cancelRun() {
    stopBegun_.store(true);
    if (auto recognizer = manualClient()) {
        isCanceled_.store(true);
        recognizer->cancelManualRecognize();
        doRelease();
    } else if (recType_.load() == kModeManual) {
        returnToIdleFrom(kModeManual);
        manualArr_.removeAllObjects();
    }
}

void VLRecorderManager::returnToIdleFrom(unsigned mode) {
    // Only the mode that is ending goes back to idle: a late stop of a manual
    // run must not switch automatic listening off, and the other way round.
    recType_.compare_exchange_strong(mode, kModeIdle);
}

// MARK: automatic listening

void VLRecorderManager::startAutoRecognize() {
    if (!RecordSingleton::getInstance()->isRecording()) return;
    std::lock_guard control(controlMutex_);
    if (autoClient()) return;
    cancelRun();
    auto recognizer = std::make_shared<VLAutoRecognizer>(maker_);
    recognizer->setDelegate(std::weak_ptr<VLAutoRecognizerDelegate>(weak_from_this()));
    recognizer->startAutoRecognize();
    {
        std::lock_guard guard(autoMutex_);
        autoClient_ = recognizer;
    }
    recType_.store(kModeAuto);
}

void VLRecorderManager::stopAutoRecognize() {
    returnToIdleFrom(kModeAuto);
    std::shared_ptr<VLAutoRecognizer> recognizer;
    {
        std::lock_guard guard(autoMutex_);
        recognizer = std::exchange(autoClient_, nullptr);
    }
    if (recognizer) recognizer->stopAutoRecognize();
}

void VLRecorderManager::onAutoResult(const std::optional<std::string>& answer) {
    std::shared_ptr<AutoRecorderDelegate> listener;
    {
        std::lock_guard guard(stateMutex_);
        listener = autoDelegate_.lock();
    }
    if (listener) listener->onAutoRecorderResult(answer);
}

// MARK: saved recordings

void VLRecorderManager::recognizeLocalData(const std::string& pathOrName) {
    auto data = ZorvekRecorderUtils::ReadDataFromFile(pathOrName);
    if (!data) return;
    auto client = maker_(VLRecognitionSettings::savedAppKey(), ZorvekRecorderUtils::GetCompress(), std::nullopt);
    if (!client) return;
    client->startRecognize(false);
    for (std::size_t offset = 0; offset < data->size(); offset += kLocalSliceBytes) {
        const std::size_t length = std::min(kLocalSliceBytes, data->size() - offset);
        if (client->doRecognize(data->data() + offset, length, false)) break;
    }
    client->stopRecognize();
    std::optional<std::string> answer = client->getResult();
    platform::DispatchQueue::main()->sync([this, &answer] { doResult(answer); });
}

// MARK: accessors

void VLRecorderManager::setDelegate(std::weak_ptr<RecorderDelegate> delegate) {
    std::lock_guard guard(stateMutex_);
    delegate_ = std::move(delegate);
}

void VLRecorderManager::setAutoDelegate(std::weak_ptr<AutoRecorderDelegate> delegate) {
    std::lock_guard guard(stateMutex_);
    autoDelegate_ = std::move(delegate);
}

std::shared_ptr<RecorderDelegate> VLRecorderManager::recorderDelegate() const {
    std::lock_guard guard(stateMutex_);
    return delegate_.lock();
}

std::string VLRecorderManager::fileName() const {
    std::lock_guard guard(stateMutex_);
    return mFileName_;
}

std::shared_ptr<VLManualRecognizer> VLRecorderManager::manualClient() const {
    std::lock_guard guard(manualMutex_);
    return manualClient_;
}

std::shared_ptr<VLAutoRecognizer> VLRecorderManager::autoClient() const {
    std::lock_guard guard(autoMutex_);
    return autoClient_;
}
