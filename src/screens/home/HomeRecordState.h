#pragma once

#include <atomic>

// The home screen's view of a manual run: 0 idle (capture off), 1 ready
// (capture on, pre-roll kept), 2 recording, 3 waiting for the answer.
//
// The main thread writes it, and so do blocks queued on the recorder queue
// after the capture call they carry. Such blocks can run late and out of
// order, so their writes are conditional on the state they find.
class HomeRecordState {
public:
    static constexpr unsigned kIdle = 0;
    static constexpr unsigned kReady = 1;
    static constexpr unsigned kRecording = 2;
    static constexpr unsigned kWaiting = 3;

    unsigned get() const { return state_.load(); }
    // An unconditional write: the main thread's own transitions, and the
    // capture's stop, which is made under the capture lock.
    void set(unsigned state) { state_.store(state); }
    // Writes only when the state is `from`: the end of a run returns to
    // ready only from recording or waiting (never brings a stopped capture
    // back to "ready"), and a capture that has started makes "ready" only
    // from idle (never overwrites a run begun meanwhile).
    bool setIf(unsigned from, unsigned state) { return state_.compare_exchange_strong(from, state); }

private:
    std::atomic<unsigned> state_{kIdle};
};
