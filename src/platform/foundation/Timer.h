#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// A timer on the main run loop. The loop keeps it alive until it is
// invalidated (or, for a one-shot timer, has fired); owners that should not
// be kept alive by it capture themselves weakly in the block.
class Timer : public Object, public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(const std::shared_ptr<Timer>&)>;

    static std::shared_ptr<Timer> scheduled(double intervalSeconds, bool repeats, Block block);
    ~Timer() override;

    void invalidate();
    bool isValid() const;
    double timeInterval() const { return interval_; }
    void fire();  // runs the block now without changing the schedule

    struct Private {};
    Timer(Private, double interval, bool repeats, Block block);

private:
    double interval_;
    bool repeats_;
    Block block_;
    RunLoop::TimerId id_ = 0;
    bool valid_ = true;
};

}  // namespace platform
