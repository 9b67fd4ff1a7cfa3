/*
 * Keeps the receiving flag, the handler entries and a log of every event sent, all under one
 * mutex. addHandler hands back a Token whose destructor removes its entry. send copies the list
 * under the lock, then calls the newest entry still live outside it.
 * beginReceivingRemoteControlEvents also starts the session-bus media player.
 */
#include "platform/services/RemoteControlCenter.h"

#include <algorithm>

#include "platform/services/MprisPlayer.h"

namespace platform {

const char* toString(RemoteControlEvent event) {
    switch (event) {
        case RemoteControlEvent::Play: return "play";
        case RemoteControlEvent::Pause: return "pause";
        case RemoteControlEvent::Stop: return "stop";
        case RemoteControlEvent::TogglePlayPause: return "toggle";
        case RemoteControlEvent::NextTrack: return "next";
        case RemoteControlEvent::PreviousTrack: return "previous";
    }
    // Reached only for a value outside the listed enumerators, since the switch names each of
    // them.
    return "unknown";
}

// Holds its entry by shared_ptr, so removal can mark that very entry even after reset has cleared
// the list.
class RemoteControlCenter::Token final : public Registration {
public:
    Token(RemoteControlCenter& center, std::shared_ptr<Entry> entry) : center_(center), entry_(std::move(entry)) {}
    ~Token() override { center_.remove(entry_); }

private:
    RemoteControlCenter& center_;
    std::shared_ptr<Entry> entry_;
};

RemoteControlCenter& RemoteControlCenter::shared() {
    static RemoteControlCenter center;
    return center;
}

void RemoteControlCenter::beginReceivingRemoteControlEvents() {
    {
        std::lock_guard guard(mutex_);
        receiving_ = true;
    }
    // The desktop's media keys and widgets send their commands through the
    // media player interface on the session bus, from now on.
    MprisPlayer::shared().start();
}

void RemoteControlCenter::endReceivingRemoteControlEvents() {
    std::lock_guard guard(mutex_);
    receiving_ = false;
}

bool RemoteControlCenter::isReceiving() const {
    std::lock_guard guard(mutex_);
    return receiving_;
}

std::shared_ptr<RemoteControlCenter::Registration> RemoteControlCenter::addHandler(Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->handler = std::move(handler);
    {
        std::lock_guard guard(mutex_);
        handlers_.push_back(entry);
    }
    return std::make_shared<Token>(*this, entry);
}

void RemoteControlCenter::remove(const std::shared_ptr<Entry>& entry) {
    std::lock_guard guard(mutex_);
    // Marking as well as erasing lets a send that already copied the list skip this entry.
    entry->removed = true;
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), entry), handlers_.end());
}

bool RemoteControlCenter::send(RemoteControlEvent event) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard guard(mutex_);
        // Logged before the receiving check, so sentEvents also lists events no handler got.
        sent_.push_back(event);
        if (!receiving_) return false;
        targets = handlers_;
    }
    // As on the phone, the front responder takes the event: the handler added
    // last (the screen shown over the others) and no one behind it.
    for (auto entry = targets.rbegin(); entry != targets.rend(); ++entry) {
        {
            std::lock_guard guard(mutex_);
            // With handlers A then B, and B removed after the copy was taken, A gets the event.
            if ((*entry)->removed) continue;
        }
        (*entry)->handler(event);
        return true;
    }
    return false;
}

std::vector<RemoteControlEvent> RemoteControlCenter::sentEvents() const {
    std::lock_guard guard(mutex_);
    return sent_;
}

void RemoteControlCenter::reset() {
    std::lock_guard guard(mutex_);
    receiving_ = false;
    // Marked so sends already under way skip them; later Token destructors then find nothing to
    // erase.
    for (auto& entry : handlers_) entry->removed = true;
    handlers_.clear();
    sent_.clear();
}

}  // namespace platform
