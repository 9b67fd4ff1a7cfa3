#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One unit of work of the image loader's queue: it becomes ready when every
// operation it depends on has finished (or when it is cancelled), runs once,
// and tells its queue when it has finished. Operations start on the main
// thread; their work is asynchronous and ends with finish().
class PixwellOperation : public std::enable_shared_from_this<PixwellOperation> {
public:
    enum class QueuePriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    virtual ~PixwellOperation() = default;

    // Has no effect once this operation has started.
    void addDependency(const std::shared_ptr<PixwellOperation>& operation);
    std::size_t dependencyCount() const;
    bool isReady() const;
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }
    bool isCancelled() const { return cancelled_.load(); }
    QueuePriority queuePriority() const { return priority_.load(); }
    void setQueuePriority(QueuePriority priority) { priority_ = priority; }

    // A cancelled operation that has not started finishes as soon as it is
    // started, without doing its work.
    void start();
    virtual void cancel();

    // The queue's hook, run once when the operation has finished.
    void setFinishHandler(std::function<void()> handler);

protected:
    virtual void main() = 0;
    // Marks the work done (idempotent) and lets the dependents go.
    void finish();
    void markCancelled() { cancelled_ = true; }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<PixwellOperation>> dependencies_;
    std::function<void()> finishHandler_;
    std::atomic<bool> started_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<QueuePriority> priority_{QueuePriority::Normal};
};
