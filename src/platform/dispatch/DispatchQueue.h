#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Clock.h"

namespace platform {

class WorkerPool;

// Serial and concurrent queues over one elastic pool of worker threads, and
// the main queue, which is the main run loop.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Block = std::function<void()>;
    enum class Kind { Main, Serial, Concurrent };
    enum class Priority { High, Default, Low, Background };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(Priority priority = Priority::Default);
    static std::shared_ptr<DispatchQueue> serial(std::string label);
    static std::shared_ptr<DispatchQueue> concurrent(std::string label);

    void async(Block block);
    // Runs block and returns when it has run. On the main queue from the main
    // thread, and on a concurrent queue, it runs on the calling thread.
    void sync(const Block& block);
    // Runs block on this queue once the run loop's clock has moved by delay.
    void after(Duration delay, Block block);
    void afterSeconds(double s, Block block) { after(seconds(s), std::move(block)); }

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }
    // True when the calling thread is running a block of this queue.
    bool isCurrent() const;

    struct Private {};
    DispatchQueue(Private, Kind kind, std::string label);

private:
    void drainSerial();

    Kind kind_;
    std::string label_;
    std::shared_ptr<WorkerPool> pool_;
    std::mutex mutex_;
    std::deque<Block> pending_;  // serial queues only
    bool draining_ = false;
};

}  // namespace platform
