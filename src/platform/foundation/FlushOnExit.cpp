#include "platform/foundation/FlushOnExit.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Registered {
    std::uint64_t id;
    std::weak_ptr<void> token;
    std::function<void()> flush;
    FlushOnExit::Stage stage;
};

struct Registry {
    std::mutex mutex;
    std::vector<Registered> flushes;
    std::uint64_t nextId = 0;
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
    r.flushes.push_back({r.nextId++, token, std::move(flush), stage});
    return token;
}

void FlushOnExit::runAll() {
    // A flush may add another while it runs (a queue's block at the end is
    // the first to make a store, which adds the store's flush): each stage
    // runs until it finds nothing new of its own, so a flush added while
    // the queues run still runs, each once.
    std::set<std::uint64_t> ran;
    for (const Stage stage : {Stage::Queues, Stage::Stores}) {
        while (true) {
            std::vector<Registered> pending;
            {
                auto& r = registry();
                std::lock_guard lock(r.mutex);
                std::erase_if(r.flushes, [](const Registered& entry) { return entry.token.expired(); });
                for (const auto& entry : r.flushes)
                    if (entry.stage == stage && !ran.count(entry.id)) pending.push_back(entry);
            }
            if (pending.empty()) break;
            for (auto& entry : pending) {
                ran.insert(entry.id);
                if (auto held = entry.token.lock()) entry.flush();
            }
        }
    }
}

}  // namespace platform
