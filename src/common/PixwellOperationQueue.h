#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "common/PixwellOperation.h"

// Runs operations on the main thread, at most a given number at a time.
// Among the ready operations the one of highest priority starts first, and
// among equals the one added first. Operations may be added from any thread.
class PixwellOperationQueue : public std::enable_shared_from_this<PixwellOperationQueue> {
public:
    static std::shared_ptr<PixwellOperationQueue> make(int maxConcurrent);

    void addOperation(const std::shared_ptr<PixwellOperation>& operation);
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Operations added and not yet finished (waiting or running).
    std::size_t operationCount() const;
    std::size_t runningCount() const;
    void cancelAllOperations();

    struct Private {};
    PixwellOperationQueue(Private, int maxConcurrent) : maxConcurrent_(maxConcurrent) {}

private:
    void schedulePump();
    void pump();
    void finished(const PixwellOperation* operation);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<PixwellOperation>> waiting_;
    std::vector<std::shared_ptr<PixwellOperation>> running_;
    int maxConcurrent_;
    bool suspended_ = false;
    bool pumpScheduled_ = false;
};
