#pragma once

#include <functional>
#include <memory>

namespace platform {

// Work a store still owes the disk (a save waiting for its delay, queued
// writes) when the process ends. endProcess runs every registered flush
// before it ends the process without destructors; a flush stays registered
// as long as its token lives.
//
// Queues holding the user's writes are run first (Stage::Queues): what runs
// after their blocks (a removal's done) may still change a store, which the
// stores' own flushes (Stage::Stores) then write.
class FlushOnExit {
public:
    using Token = std::shared_ptr<void>;
    enum class Stage { Queues, Stores };

    [[nodiscard]] static Token add(std::function<void()> flush, Stage stage = Stage::Stores);
    // Runs each live flush once: the queues', then the stores', each stage
    // in the order they were added.
    static void runAll();
};

}  // namespace platform
