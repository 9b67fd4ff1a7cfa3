#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "recognition/HttpZorvekArray.h"
#include "recognition/VLAutoRecognizerDelegate.h"
#include "recognition/VLRecognitionSettings.h"

class HttpZorvekClient;

// Automatic listening: gathers captured chunks and, every 150 chunks
// (9.375 s), recognises everything gathered so far in one session, one
// session after another on a serial queue of its own, woken by a counting
// semaphore. The capture thread only appends and signals.
class VLAutoRecognizer : public std::enable_shared_from_this<VLAutoRecognizer> {
public:
    static constexpr int kChunksPerSession = 150;
    static constexpr const char* kQueueName = "com.zorvek.auto.queue";

    explicit VLAutoRecognizer(VLRecognitionSettings::ClientMaker maker = VLRecognitionSettings::defaultClientMaker());
    // Cancels a session in progress, then frees the chunk list.
    ~VLAutoRecognizer();
    VLAutoRecognizer(const VLAutoRecognizer&) = delete;
    VLAutoRecognizer& operator=(const VLAutoRecognizer&) = delete;

    void setDelegate(std::weak_ptr<VLAutoRecognizerDelegate> delegate);
    // Switches on: writes the start time into RecordSingleton.lastTime and
    // starts the session loop. The loop keeps this object alive until it ends.
    void startAutoRecognize();
    // One captured chunk (capture thread); never waits.
    void doRecognizeWithBuffer(const void* bytes, std::size_t length);
    // Switches off and returns at once. A session still feeding its chunks is
    // cancelled; one already being stopped ends normally and delivers.
    void stopAutoRecognize();
    // Empties the chunk list.
    void freeNodeBuffer();

    bool isRunning() const { return isRunning_.load(); }
    // Chunks waiting for the next session.
    std::size_t pendingChunks() const { return dataArr_.count(); }
    // The queue the sessions and the delegate calls run on.
    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }
    // Blocks until the session loop has ended (after stopAutoRecognize).
    void waitUntilFinished();

private:
    void sessionLoop();
    void runSession();
    void deliver(const std::optional<std::string>& answer);

    VLRecognitionSettings::ClientMaker maker_;
    std::atomic<bool> isRunning_{false};
    std::atomic<bool> started_{false};
    platform::DispatchSemaphore semaphore_{0};
    std::shared_ptr<platform::DispatchGroup> group_;
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::mutex lock_;  // held for the whole of each session
    HttpZorvekArray<std::string> dataArr_;
    int bufferNum_ = 0;  // capture thread only
    std::atomic<int> mState_{0};

    mutable std::mutex mutex_;  // guards the fields below
    std::shared_ptr<HttpZorvekClient> client_;
    std::weak_ptr<VLAutoRecognizerDelegate> delegate_;
};
