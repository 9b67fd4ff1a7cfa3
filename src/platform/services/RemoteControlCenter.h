#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The lock screen's and the headset's playback buttons.
enum class RemoteControlEvent { Play, Pause, Stop, TogglePlayPause, NextTrack, PreviousTrack };

const char* toString(RemoteControlEvent event);

// The remote-control events: the desktop's media keys and widgets send them
// through the media player interface on the session bus (delivered on the
// main thread), a test or a key of the demo window sends them directly. They
// reach a handler only while the application receives them, on the sending
// thread: the one added last of those still registered, as the front screen
// of the phone takes them before the screens behind it. Everything sent is
// kept, delivered or not.
class RemoteControlCenter {
public:
    using Handler = std::function<void(RemoteControlEvent)>;

    class Registration {  // removes its handler when it goes
    public:
        virtual ~Registration() = default;
    };

    static RemoteControlCenter& shared();

    void beginReceivingRemoteControlEvents();
    void endReceivingRemoteControlEvents();
    bool isReceiving() const;

    [[nodiscard]] std::shared_ptr<Registration> addHandler(Handler handler);

    // Returns whether a handler got it.
    bool send(RemoteControlEvent event);
    std::vector<RemoteControlEvent> sentEvents() const;
    void reset();  // not receiving, no handlers, nothing sent

private:
    struct Entry {
        Handler handler;
        bool removed = false;
    };
    class Token;
    RemoteControlCenter() = default;
    void remove(const std::shared_ptr<Entry>& entry);

    mutable std::mutex mutex_;
    bool receiving_ = false;
    std::vector<std::shared_ptr<Entry>> handlers_;
    std::vector<RemoteControlEvent> sent_;
};

}  // namespace platform
