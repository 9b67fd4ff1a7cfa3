#pragma once

#include <functional>
#include <memory>

namespace platform {

// Work a store still owes the disk (a save waiting for its delay, queued
// writes) when the process ends. endProcess runs every registered flush
// before it ends the process without destructors; a flush stays registered
// as long as its token lives.
class FlushOnExit {
public:
    using Token = std::shared_ptr<void>;

    [[nodiscard]] static Token add(std::function<void()> flush);
    // Runs each live flush once, in the order they were added.
    static void runAll();
};

}  // namespace platform
