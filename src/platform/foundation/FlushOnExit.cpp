#include "platform/foundation/FlushOnExit.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Registered {
    std::weak_ptr<void> token;
    std::function<void()> flush;
    FlushOnExit::Stage stage;
};

struct Registry {
    std::mutex mutex;
    std::vector<Registered> flushes;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

FlushOnExit::Token FlushOnExit::add(std::function<void()> flush, Stage stage) {
    auto token = std::make_shared<char>(0);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.flushes, [](const Registered& entry) { return entry.token.expired(); });
    r.flushes.push_back({token, std::move(flush), stage});
    return token;
}

void FlushOnExit::runAll() {
    std::vector<Registered> live;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        std::erase_if(r.flushes, [](const Registered& entry) { return entry.token.expired(); });
        live = r.flushes;
    }
    for (const Stage stage : {Stage::Queues, Stage::Stores})
        for (auto& entry : live)
            if (entry.stage == stage)
                if (auto held = entry.token.lock()) entry.flush();
}

}  // namespace platform
