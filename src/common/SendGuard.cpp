/*
 * The guard keeps the send button's enabled state in step with its state. Every change of state_
 * ends in show(). tap() moves Ready to Sending and Unsure to Rereading. Each report (answered,
 * lost, listRead) acts only in the states it belongs to and is ignored in any other.
 */
#include "common/SendGuard.h"

void SendGuard::attach(const std::shared_ptr<platform::Control>& button) {
    button_ = button;
    // Sets the new button's enabled state at once, before any tap.
    show();
}

SendGuard::Tap SendGuard::tap() {
    switch (state_) {
        case State::Ready:
            state_ = State::Sending;
            show();
            return Tap::Send;
        case State::Unsure:
            state_ = State::Rereading;
            show();
            return Tap::Reread;
        case State::Sending:
        case State::Rereading: return Tap::Nothing;
    }
    // Reached only with a value outside the enumeration.
    return Tap::Nothing;
}

void SendGuard::answered() {
    // An answer that arrives when no send is on its way changes nothing.
    if (state_ != State::Sending) return;
    state_ = State::Ready;
    show();
}

void SendGuard::lost() {
    if (state_ != State::Sending) return;
    state_ = State::Rereading;
    show();
}

void SendGuard::listRead(bool read) {
    // A list read while sending or at rest leaves the state alone.
    if (state_ != State::Rereading && state_ != State::Unsure) return;
    state_ = read ? State::Ready : State::Unsure;
    show();
}

void SendGuard::show() {
    // A button that is already gone is skipped.
    if (auto button = button_.lock()) button->setEnabled(state_ == State::Ready || state_ == State::Unsure);
}
