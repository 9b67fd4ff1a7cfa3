/*
 * A process-wide hub between the recorder and one weakly held delegate. Chunks and errors go on to
 * the delegate while it still exists, and a dB level becomes a 0-to-1 volume through a MeterTable
 * made on first use. The delegate, last time and uuid share one mutex.
 */
#include "recognition/RecordSingleton.h"

#include "recognition/MeterTable.h"

// The Private tag keeps construction to getInstance.
RecordSingleton::RecordSingleton(Private) {}

RecordSingleton::~RecordSingleton() = default;

std::shared_ptr<RecordSingleton> RecordSingleton::getInstance() {
    // A function-local static is made once, under the language's own lock.
    static const std::shared_ptr<RecordSingleton> instance = std::make_shared<RecordSingleton>(Private{});
    return instance;
}

void RecordSingleton::getData(const std::uint8_t* bytes, std::size_t length, bool flag) {
    std::shared_ptr<SingletonDelegate> receiver;
    {
        std::lock_guard guard(mutex_);
        // The delegate is locked under the mutex but called outside it, so a delegate that calls
        // setDelegate from its callback does not deadlock.
        receiver = delegate_.lock();
    }
    if (receiver) receiver->NotifyDataReceived(bytes, length, flag);
}

void RecordSingleton::getError(const std::string& message) {
    std::shared_ptr<SingletonDelegate> receiver;
    {
        std::lock_guard guard(mutex_);
        receiver = delegate_.lock();
    }
    if (receiver) receiver->NotifyError(message);
}

float RecordSingleton::getVolume(float decibels) {
    // Gives 0 while not recording, without building the table.
    if (!isRecording()) return 0.0f;
    // Made once on first use: -80 dB floor, 400 entries, square-root curve.
    std::call_once(meterOnce_, [this] { meterTable_ = std::make_unique<MeterTable>(-80.0f, 400, 2.0f); });
    return meterTable_->valueAt(decibels);
}

std::weak_ptr<SingletonDelegate> RecordSingleton::delegate() const {
    std::lock_guard guard(mutex_);
    return delegate_;
}

void RecordSingleton::setDelegate(std::weak_ptr<SingletonDelegate> delegate) {
    std::lock_guard guard(mutex_);
    delegate_ = std::move(delegate);
}

std::string RecordSingleton::lastTime() const {
    std::lock_guard guard(mutex_);
    return lastTime_;
}

void RecordSingleton::setLastTime(std::string time) {
    std::lock_guard guard(mutex_);
    lastTime_ = std::move(time);
}

std::string RecordSingleton::uuid() const {
    std::lock_guard guard(mutex_);
    return uuid_;
}

void RecordSingleton::setUuid(std::string uuid) {
    std::lock_guard guard(mutex_);
    uuid_ = std::move(uuid);
}
