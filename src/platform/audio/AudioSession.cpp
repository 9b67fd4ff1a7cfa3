/*
 * Keeps a test-controlled audio session: each request is recorded and stored under one mutex, and
 * it fails only when a test has marked that step. Listeners live as Entry objects held strongly in
 * entries_. The caller holds only a Token that points at its entry weakly and removes it when
 * destroyed. The raise methods copy the entry list under the lock and call listeners outside it.
 * Before each call they re-check the removed flag, so a listener dropped mid-raise is skipped.
 */
#include "platform/audio/AudioSession.h"

#include <algorithm>

namespace platform {

// Each add call sets just one of the three functions. The removed flag lets a raise that already
// copied the list skip an entry dropped since.
struct AudioSession::Entry {
    InterruptionListener interruption;
    RouteChangeListener routeChange;
    InputAvailabilityListener inputAvailability;
    bool removed = false;  // guarded by the session's mutex
};

class AudioSession::Token final : public AudioSession::Listener {
public:
    Token(AudioSession& session, std::weak_ptr<Entry> entry) : session_(session), entry_(std::move(entry)) {}
    // The entry is marked removed before it is erased, because a raise on another thread may still
    // hold it in its copied list. If the entry has already gone, for example after reset() cleared
    // the list and no copy remains, there is nothing to undo.
    ~Token() override {
        auto entry = entry_.lock();
        if (!entry) return;
        std::lock_guard lock(session_.mutex_);
        entry->removed = true;
        auto& list = session_.entries_;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    }

private:
    AudioSession& session_;
    std::weak_ptr<Entry> entry_;
};

const char* toString(AudioSession::Category category) {
    switch (category) {
        case AudioSession::Category::Ambient: return "Ambient";
        case AudioSession::Category::SoloAmbient: return "SoloAmbient";
        case AudioSession::Category::Playback: return "Playback";
        case AudioSession::Category::Record: return "Record";
        case AudioSession::Category::PlayAndRecord: return "PlayAndRecord";
    }
    return "?";
}

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

bool AudioSession::failing(Step step) const {
    return std::find(failing_.begin(), failing_.end(), step) != failing_.end();
}

// Callers already hold mutex_, which is what keeps calls_ in order across threads.
void AudioSession::record(std::string call) { calls_.push_back(std::move(call)); }

bool AudioSession::initialize() {
    std::lock_guard lock(mutex_);
    // The call is recorded before the failure check, so calls() lists attempts as well as
    // successes.
    record("initialize");
    if (failing(Step::Initialize)) return false;
    initialized_ = true;
    return true;
}

bool AudioSession::setCategory(Category category, Options options) {
    std::lock_guard lock(mutex_);
    record(std::string("setCategory(") + toString(category) + (options.mixWithOthers ? ",mix)" : ")"));
    if (failing(Step::SetCategory)) return false;
    category_ = category;
    options_ = options;
    return true;
}

bool AudioSession::overrideOutputToSpeaker(bool speaker) {
    std::lock_guard lock(mutex_);
    record(std::string("overrideOutputToSpeaker(") + (speaker ? "1)" : "0)"));
    if (failing(Step::OverrideSpeaker)) return false;
    speakerOverride_ = speaker;
    return true;
}

bool AudioSession::setActive(bool active) {
    std::lock_guard lock(mutex_);
    record(std::string("setActive(") + (active ? "1)" : "0)"));
    if (failing(Step::SetActive)) return false;
    active_ = active;
    // Only successful activations count. Two setActive(true) calls give 2, and setActive(false)
    // leaves the count alone.
    if (active) ++activations_;
    return true;
}

bool AudioSession::inputAvailable(bool* ok) const {
    std::lock_guard lock(mutex_);
    bool fails = failing(Step::InputAvailability);
    // The return value alone cannot tell a failed query from a missing device; ok says which.
    if (ok) *ok = !fails;
    return !fails && inputAvailable_;
}

std::shared_ptr<AudioSession::Listener> AudioSession::add(std::shared_ptr<Entry> entry) {
    std::lock_guard lock(mutex_);
    record("addListener");
    // On failure the new entry is never stored and is dropped here, and the caller receives
    // nullptr instead of a token.
    if (failing(Step::AddListener)) return nullptr;
    entries_.push_back(entry);
    return std::make_shared<Token>(*this, entry);
}

std::shared_ptr<AudioSession::Listener> AudioSession::addInterruptionListener(InterruptionListener listener) {
    auto entry = std::make_shared<Entry>();
    entry->interruption = std::move(listener);
    return add(std::move(entry));
}

std::shared_ptr<AudioSession::Listener> AudioSession::addRouteChangeListener(RouteChangeListener listener) {
    auto entry = std::make_shared<Entry>();
    entry->routeChange = std::move(listener);
    return add(std::move(entry));
}

std::shared_ptr<AudioSession::Listener> AudioSession::addInputAvailabilityListener(
    InputAvailabilityListener listener) {
    auto entry = std::make_shared<Entry>();
    entry->inputAvailability = std::move(listener);
    return add(std::move(entry));
}

// The copy lets listeners run without the lock. A listener that adds or drops a listener would
// otherwise deadlock on this non-recursive mutex.
std::vector<std::shared_ptr<AudioSession::Entry>> AudioSession::snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

namespace {
template <class Entry>
bool stillThere(std::mutex& mutex, const Entry& entry) {
    std::lock_guard lock(mutex);
    return !entry->removed;
}
}  // namespace

void AudioSession::raiseInterruption(bool began) {
    for (auto& entry : snapshot())
        if (entry->interruption && stillThere(mutex_, entry)) entry->interruption(began);
}

void AudioSession::raiseRouteChange(RouteChangeReason reason) {
    for (auto& entry : snapshot())
        if (entry->routeChange && stillThere(mutex_, entry)) entry->routeChange(reason);
}

void AudioSession::setInputAvailable(bool available) {
    {
        std::lock_guard lock(mutex_);
        // Setting the same value again notifies nobody. The new value is stored before listeners
        // run, so one that reads inputAvailable() sees it.
        if (inputAvailable_ == available) return;
        inputAvailable_ = available;
    }
    for (auto& entry : snapshot())
        if (entry->inputAvailability && stillThere(mutex_, entry)) entry->inputAvailability(available);
}

bool AudioSession::initialized() const { std::lock_guard lock(mutex_); return initialized_; }
AudioSession::Category AudioSession::category() const { std::lock_guard lock(mutex_); return category_; }
AudioSession::Options AudioSession::options() const { std::lock_guard lock(mutex_); return options_; }
bool AudioSession::speakerOverride() const { std::lock_guard lock(mutex_); return speakerOverride_; }
bool AudioSession::isActive() const { std::lock_guard lock(mutex_); return active_; }
int AudioSession::activationCount() const { std::lock_guard lock(mutex_); return activations_; }
std::vector<std::string> AudioSession::calls() const { std::lock_guard lock(mutex_); return calls_; }

void AudioSession::failStep(Step step, bool fail) {
    std::lock_guard lock(mutex_);
    // Erasing first keeps a step listed at most once; passing false only clears it.
    failing_.erase(std::remove(failing_.begin(), failing_.end(), step), failing_.end());
    if (fail) failing_.push_back(step);
}

void AudioSession::reset() {
    std::lock_guard lock(mutex_);
    // Marking entries removed makes raises still iterating a copy skip them. Tokens destroyed
    // later then find nothing left to erase.
    for (auto& entry : entries_) entry->removed = true;
    entries_.clear();
    initialized_ = false;
    category_ = Category::SoloAmbient;
    options_ = {};
    speakerOverride_ = false;
    active_ = false;
    activations_ = 0;
    inputAvailable_ = true;
    failing_.clear();
    calls_.clear();
}

}  // namespace platform
