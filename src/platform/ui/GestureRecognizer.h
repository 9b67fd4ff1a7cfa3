#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Touch.h"

namespace platform {

class View;

// Turns the touches on its view (and the view's subviews) into one gesture.
// The window feeds a recogniser every touch that begins inside its view;
// when the gesture is recognised its actions run and, with
// cancelsTouchesInView, the touched view gets touchesCancelled instead of
// the rest of the touch. A recognised gesture makes the other recognisers
// on the same touch fail unless shouldRecognizeSimultaneously allows both.
class GestureRecognizer : public Object, public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = nullptr);
    ~GestureRecognizer() override = default;

    void addAction(Action action);
    State state() const { return state_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    // The delegate's questions, as blocks.
    std::function<bool(GestureRecognizer&)> shouldBegin;
    std::function<bool(GestureRecognizer&, GestureRecognizer&)> shouldRecognizeSimultaneously;

    // Where the touch is now, in view's space (nullptr: the window's).
    Point locationInView(const View* view) const;

    // Fed by the window. Subclasses override these and move the state.
    virtual void touchBegan(const Touch& touch);
    virtual void touchMoved(const Touch& touch);
    virtual void touchEnded(const Touch& touch);
    virtual void touchCancelled(const Touch& touch);
    // Back to Possible once the touch is over.
    virtual void reset();

    // True while the gesture is recognised and running (Began/Changed) or just ended.
    bool isActive() const { return state_ == State::Began || state_ == State::Changed || state_ == State::Ended; }
    // Discrete gestures (tap, swipe) go straight to Ended.
    virtual bool isDiscrete() const { return false; }

protected:
    // Moves the state; Began/Changed/Ended/Cancelled run the actions, a
    // Began or a discrete Ended is refused (-> Failed) when shouldBegin says no.
    void setState(State state);
    const Touch& lastTouch() const { return touch_; }

private:
    friend class View;
    friend class TouchDispatcher;
    std::weak_ptr<View> view_;
    State state_ = State::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    Touch touch_;
    std::vector<Action> actions_;
};

}  // namespace platform
