#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// States a control's appearance can depend on; combinable as bits.
enum class ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
inline ControlState operator|(ControlState a, ControlState b) {
    return static_cast<ControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum class ControlEvent {
    TouchDown,
    TouchDragInside,
    TouchDragOutside,
    TouchUpInside,
    TouchUpOutside,
    TouchCancel,
    ValueChanged,
    EditingDidBegin,
    EditingChanged,
    EditingDidEnd,
};

// The base of views that turn touches into actions: enabled, selected and
// highlighted flags and target-action. A touch that starts on an enabled
// control highlights it while the finger is inside; lifting the finger
// inside sends TouchUpInside, outside TouchUpOutside.
class Control : public View {
public:
    using Action = std::function<void(const std::shared_ptr<Control>& sender)>;
    using ActionId = std::uint64_t;

    using View::View;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isTracking() const { return tracking_; }
    ControlState state() const;

    // The action runs for as long as it is registered.
    ActionId addAction(ControlEvent event, Action action);
    // Target-action: the method runs only while target is alive, so a screen
    // that goes away is never called back (the control holds it weakly).
    template <class T>
    ActionId addTarget(const std::shared_ptr<T>& target, void (T::*method)(const std::shared_ptr<Control>&),
                       ControlEvent event) {
        std::weak_ptr<T> weak = target;
        return addEntry(event, target.get(), [weak, method](const std::shared_ptr<Control>& sender) {
            if (auto t = weak.lock()) ((*t).*method)(sender);
        });
    }
    template <class T>
    ActionId addTarget(const std::shared_ptr<T>& target, void (T::*method)(), ControlEvent event) {
        std::weak_ptr<T> weak = target;
        return addEntry(event, target.get(), [weak, method](const std::shared_ptr<Control>&) {
            if (auto t = weak.lock()) ((*t).*method)();
        });
    }
    void removeAction(ActionId id);
    // Removes every action registered with this target.
    void removeTarget(const void* target);
    void removeAllActions() { actions_.clear(); }
    std::size_t actionCount(ControlEvent event) const;

    // Runs the actions registered for event, in the order they were added.
    void sendActions(ControlEvent event);

    // Touch tracking in the control's own coordinates; the touch handlers
    // feed these, and subclasses refine them (a slider follows the finger).
    virtual bool beginTracking(Point local);
    virtual void continueTracking(Point local);
    virtual void endTracking(Point local);
    virtual void cancelTracking();

    // A touch on a disabled control goes on to the superview, as if the
    // control were not there.
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    bool handlesOwnTaps() const override { return true; }

protected:
    bool isTouchInside(Point local) const { return bounds().contains(local); }

private:
    struct Entry {
        ActionId id;
        ControlEvent event;
        const void* target;
        Action action;
    };
    ActionId addEntry(ControlEvent event, const void* target, Action action);

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    std::vector<Entry> actions_;
    ActionId nextId_ = 1;
};

}  // namespace platform
