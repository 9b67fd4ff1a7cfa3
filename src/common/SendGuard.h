#pragma once

#include <memory>

#include "platform/ui/Control.h"

// A send button that sends once. While a send is on its way the button is off
// and a tap does nothing. When its answer is lost (no answer, an empty or
// unreadable one) the text may have arrived: the screen reads its list again
// before the button sends anything, so the user sees what arrived first; a
// list that could not be read leaves the button asking for the list again
// instead of sending. Main thread only.
//
//   state      | tap             | known answer | lost answer       | list read | list not read
//   Ready      | Send -> Sending | -            | -                 | Ready     | Ready
//   Sending    | nothing         | Ready        | Rereading (read)  | Sending   | Sending
//   Rereading  | nothing         | -            | -                 | Ready     | Unsure
//   Unsure     | Reread -> Rereading | -        | -                 | Ready     | Unsure
//
// The button is enabled in Ready and Unsure only. A screen that drops its
// list on the way (covered by another) says so as "list not read". A list
// read while one is awaited that shows the text arrived ends the send as a
// known answer does (the screen keeps the text it sent in a SentText).
class SendGuard {
public:
    enum class State { Ready, Sending, Rereading, Unsure };
    enum class Tap { Send, Reread, Nothing };

    // The button that shows the state (held weakly).
    void attach(const std::shared_ptr<platform::Control>& button);

    // What a tap on send does now; moves to Sending or Rereading accordingly.
    Tap tap();
    // The send's answer said what became of it (accepted or refused).
    void answered();
    // The send's answer was lost: the caller reads the list again.
    void lost();
    // The list read again after a lost answer came back (read) or did not.
    void listRead(bool read);

    State state() const { return state_; }
    // A lost answer left it unknown whether the text arrived: the next list
    // read says.
    bool awaitsList() const { return state_ == State::Rereading || state_ == State::Unsure; }

private:
    void show();

    State state_ = State::Ready;
    std::weak_ptr<platform::Control> button_;
};
