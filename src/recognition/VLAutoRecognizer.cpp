/*
 * Collects captured chunks on the capture thread and, each time 150 have arrived, wakes a loop on
 * its own serial queue that runs one service session over all chunks present at that moment.
 * startAutoRecognize starts the loop once and stamps the start time into RecordSingleton.
 * doRecognizeWithBuffer appends and signals the counting semaphore. stopAutoRecognize clears the
 * running flag and signals once more so the waiting loop wakes and ends.
 */
#include "recognition/VLAutoRecognizer.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "common/TimeUtils.h"
#include "platform/foundation/RunLoop.h"
#include "recognition/HttpZorvekClient.h"
#include "recognition/RecordSingleton.h"
#include "recognition/ZorvekRecorderUtils.h"

namespace {

// "yyyy-MM-dd HH:mm:ss.SSS" in local time; the history screen compares these
// texts, so the milliseconds matter.
std::string localTimeWithMilliseconds(double secondsSince1970) {
    // The 1e-6 absorbs binary rounding, so a fraction stored just below .123 still yields 123. The
    // clamp keeps three digits when the fraction lies so close to 1 that the sum reaches 1000.
    // Example: 1.25 gives whole 1 and ".250".
    double whole = std::floor(secondsSince1970);
    int millis = static_cast<int>(std::floor((secondsSince1970 - whole) * 1000.0 + 1e-6));
    if (millis > 999) millis = 999;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", millis);
    return TimeUtils::format(whole, "yyyy-MM-dd HH:mm:ss") + suffix;
}

}  // namespace

VLAutoRecognizer::VLAutoRecognizer(VLRecognitionSettings::ClientMaker maker)
    : maker_(std::move(maker)),
      group_(std::make_shared<platform::DispatchGroup>()),
      queue_(platform::DispatchQueue::serial(kQueueName)),
      dataArr_(kChunksPerSession * 2) {}

VLAutoRecognizer::~VLAutoRecognizer() {
    std::shared_ptr<HttpZorvekClient> session;
    {
        std::lock_guard guard(mutex_);
        // The client is taken out under the lock and cancelled after it, so cancelling never runs
        // with mutex_ held.
        session = std::exchange(client_, nullptr);
    }
    if (session) session->cancelRecognize();
    freeNodeBuffer();
}

void VLAutoRecognizer::setDelegate(std::weak_ptr<VLAutoRecognizerDelegate> delegate) {
    std::lock_guard guard(mutex_);
    delegate_ = std::move(delegate);
}

void VLAutoRecognizer::startAutoRecognize() {
    // One loop per recogniser: the engine makes a new one for each switching on.
    if (started_.exchange(true)) return;
    isRunning_.store(true);
    RecordSingleton::getInstance()->setLastTime(
        localTimeWithMilliseconds(platform::RunLoop::main().clock()->secondsSince1970()));
    auto self = shared_from_this();
    group_->async(queue_, [self] { self->sessionLoop(); });
}

void VLAutoRecognizer::doRecognizeWithBuffer(const void* bytes, std::size_t length) {
    if (!bytes || length == 0) return;
    dataArr_.addObject(std::string(static_cast<const char*>(bytes), length));
    // Example: the 150th non-empty chunk resets the count to 0 and signals once. Signals that pile
    // up while a session runs make the loop run further sessions back to back.
    if (++bufferNum_ >= kChunksPerSession) {
        bufferNum_ = 0;
        semaphore_.signal();
    }
}

void VLAutoRecognizer::stopAutoRecognize() {
    isRunning_.store(false);
    semaphore_.signal();
}

void VLAutoRecognizer::freeNodeBuffer() { dataArr_.removeAllObjects(); }

void VLAutoRecognizer::waitUntilFinished() { group_->wait(); }

void VLAutoRecognizer::sessionLoop() {
    while (isRunning_.load()) {
        semaphore_.wait();
        // A wake-up from stopAutoRecognize ends the loop here without a session.
        if (!isRunning_.load()) break;
        runSession();
    }
}

void VLAutoRecognizer::runSession() {
    auto session = maker_(VLRecognitionSettings::autoAppKey(), ZorvekRecorderUtils::GetCompress(), std::nullopt);
    // Without a client this wake-up is skipped, and the chunks stay for the next session.
    if (!session) return;
    {
        std::lock_guard guard(mutex_);
        client_ = session;
    }
    session->startRecognize(false);
    mState_.store(0);
    std::lock_guard sessionLock(lock_);

    // Only the chunks present now belong to this session; later ones wait for
    // the next. After the answer the rest are dropped unsent.
    const std::size_t n = dataArr_.count();
    for (std::size_t i = 0; i < n; ++i) {
        auto chunk = dataArr_.objectAtIndex(0);
        // Each iteration removes index 0, so the list shifts. Once a send reports the answer,
        // mState_ becomes 1 and the rest of the n counted chunks are removed unsent.
        if (chunk && mState_.load() == 0 && session->doRecognize(chunk->data(), chunk->size(), false)) mState_.store(1);
        dataArr_.removeObjectAtIndex(0);
    }

    // Switched off while feeding: the session is cancelled and nothing is delivered.
    if (isRunning_.load()) {
        session->stopRecognize();
        deliver(session->getResult());
    } else {
        session->cancelRecognize();
    }
    std::lock_guard guard(mutex_);
    client_.reset();
}

void VLAutoRecognizer::deliver(const std::optional<std::string>& answer) {
    std::shared_ptr<VLAutoRecognizerDelegate> listener;
    {
        std::lock_guard guard(mutex_);
        listener = delegate_.lock();
    }
    if (listener) listener->onAutoResult(answer);
}
