#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace platform {

// One observation. The centre's list owns it; its token only watches it, so a
// token that outlives the centre (or its list) never reaches into freed state.
struct NotificationCenter::Entry {
    std::string name;
    std::weak_ptr<Object> sender;
    bool filtersSender = false;
    std::atomic<bool> removed{false};
    std::mutex handlerMutex;
    Handler handler;

    // Marks the entry dead and lets its handler (and what it captured) go at once.
    void retire() {
        Handler dropped;
        {
            std::lock_guard guard(handlerMutex);
            removed = true;
            dropped = std::move(handler);
            handler = nullptr;
        }
        // dropped is destroyed here, without any lock held, since what it captured
        // may itself end observations.
    }

    bool wants(const Notification& note) const {
        if (removed || note.name != name) return false;
        if (!filtersSender) return true;
        auto expected = sender.lock();
        return expected && expected.get() == note.object.get();
    }
};

class NotificationCenter::Token final : public ObserverToken {
public:
    explicit Token(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Token() override {
        // The centre drops retired entries from its list on its next add or post.
        if (auto entry = entry_.lock()) entry->retire();
    }

private:
    std::weak_ptr<Entry> entry_;
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

std::shared_ptr<ObserverToken> NotificationCenter::addObserver(const std::string& name, Handler handler,
                                                               std::shared_ptr<Object> sender) {
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->filtersSender = sender != nullptr;
    entry->sender = sender;
    entry->handler = std::move(handler);
    {
        std::lock_guard guard(mutex_);
        std::erase_if(entries_, [](const auto& e) { return e->removed.load(); });
        entries_.push_back(entry);
    }
    return std::make_shared<Token>(entry);
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<Object> object, nlohmann::json userInfo) {
    Notification note{name, std::move(object), std::move(userInfo)};
    std::vector<std::shared_ptr<Entry>> delivery;
    {
        std::lock_guard guard(mutex_);
        std::erase_if(entries_, [](const auto& e) { return e->removed.load(); });
        for (const auto& entry : entries_)
            if (entry->wants(note)) delivery.push_back(entry);
    }
    // Handlers run without the centre's lock, so they may observe, stop observing or post.
    for (const auto& entry : delivery) {
        Handler handler;
        {
            std::lock_guard guard(entry->handlerMutex);
            if (entry->removed) continue;
            handler = entry->handler;
        }
        if (handler) handler(note);
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard guard(mutex_);
    return size_t(std::count_if(entries_.begin(), entries_.end(),
                                [&](const auto& e) { return !e->removed && e->name == name; }));
}

void NotificationCenter::removeAllObservers() {
    std::vector<std::shared_ptr<Entry>> all;
    {
        std::lock_guard guard(mutex_);
        all.swap(entries_);
    }
    for (const auto& entry : all) entry->retire();
}

void NotificationCenter::remove(const std::shared_ptr<Entry>& entry) {
    if (!entry) return;
    entry->retire();
    std::lock_guard guard(mutex_);
    std::erase(entries_, entry);
}

}  // namespace platform
