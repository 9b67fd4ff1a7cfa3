#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Object.h"

namespace platform {

struct Notification {
    std::string name;
    std::shared_ptr<Object> object;  // may be null
    nlohmann::json userInfo;         // null when none
};

// Removes its observation when it goes; keep it as long as the observer lives.
class ObserverToken {
public:
    virtual ~ObserverToken() = default;
};

// In-process named notifications. Delivery is synchronous, on the posting
// thread, in the order observers were added. An observer added or removed
// during a post does not change that post's delivery list, but a removed
// observer is not called afterwards.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // sender: when set, only notifications whose object is that sender are delivered.
    [[nodiscard]] std::shared_ptr<ObserverToken> addObserver(const std::string& name, Handler handler,
                                                            std::shared_ptr<Object> sender = nullptr);
    void post(const std::string& name, std::shared_ptr<Object> object = nullptr,
              nlohmann::json userInfo = nullptr);

    size_t observerCount(const std::string& name) const;
    void removeAllObservers();  // tests

private:
    struct Entry;
    class Token;
    void remove(const std::shared_ptr<Entry>& entry);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace platform
