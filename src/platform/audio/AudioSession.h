#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The process's audio session. Linux has no such thing, so this records what
// the program asks of it (category, options, speaker override, activation)
// and lets a test raise the events the phone would: interruptions, route
// changes, changes of input availability. Listeners run on the raising thread.
class AudioSession {
public:
    enum class Category { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };
    struct Options {
        bool mixWithOthers = false;
    };
    enum class RouteChangeReason {
        Unknown,
        NewDeviceAvailable,
        OldDeviceUnavailable,  // a headset was unplugged
        CategoryChange,
        Override,
    };
    // The steps a test can make fail, as the phone's session calls can.
    enum class Step { Initialize, SetCategory, SetActive, OverrideSpeaker, AddListener, InputAvailability };

    using InterruptionListener = std::function<void(bool began)>;
    using RouteChangeListener = std::function<void(RouteChangeReason reason)>;
    using InputAvailabilityListener = std::function<void(bool available)>;

    // Removes its listener when it goes.
    class Listener {
    public:
        virtual ~Listener() = default;
    };

    static AudioSession& sharedInstance();

    // Each returns false when the step fails (only when a test said so).
    bool initialize();
    bool setCategory(Category category, Options options);
    bool setCategory(Category category) { return setCategory(category, Options()); }
    bool overrideOutputToSpeaker(bool speaker);
    bool setActive(bool active);
    // Whether an input device is there; false when the step fails.
    bool inputAvailable(bool* ok = nullptr) const;

    [[nodiscard]] std::shared_ptr<Listener> addInterruptionListener(InterruptionListener listener);
    [[nodiscard]] std::shared_ptr<Listener> addRouteChangeListener(RouteChangeListener listener);
    [[nodiscard]] std::shared_ptr<Listener> addInputAvailabilityListener(InputAvailabilityListener listener);

    // What was asked, for tests.
    bool initialized() const;
    Category category() const;
    Options options() const;
    bool speakerOverride() const;
    bool isActive() const;
    int activationCount() const;        // successful setActive(true) calls
    std::vector<std::string> calls() const;  // e.g. "setCategory(PlayAndRecord,mix)", "setActive(1)"

    // Test controls.
    void failStep(Step step, bool fail = true);
    void setInputAvailable(bool available);  // tells input-availability listeners on change
    void raiseInterruption(bool began);
    void raiseRouteChange(RouteChangeReason reason);
    void reset();  // back to a fresh session with no listeners and no failures

private:
    AudioSession() = default;
    struct Entry;
    class Token;
    std::shared_ptr<Listener> add(std::shared_ptr<Entry> entry);
    std::vector<std::shared_ptr<Entry>> snapshot() const;
    bool failing(Step step) const;
    void record(std::string call);

    mutable std::mutex mutex_;
    bool initialized_ = false;
    Category category_ = Category::SoloAmbient;
    Options options_;
    bool speakerOverride_ = false;
    bool active_ = false;
    int activations_ = 0;
    bool inputAvailable_ = true;
    std::vector<Step> failing_;
    std::vector<std::string> calls_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

const char* toString(AudioSession::Category category);

}  // namespace platform
