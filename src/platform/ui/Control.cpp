/*
 * Implements Control's flags and target-action. The touch handlers start, move, end or cancel
 * tracking, and each step sets the highlight and calls sendActions, which runs the actions
 * registered for that event. Actions live in one vector of entries whose ids count up from 1. A
 * touch the control is not tracking falls through to View's handler.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace platform {

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling the control mid-touch ends that touch with TouchCancel, so a touch that began
    // while enabled cannot later deliver TouchUpInside.
    if (!enabled && tracking_) cancelTracking();
}

void Control::setSelected(bool selected) { selected_ = selected; }

void Control::setHighlighted(bool highlighted) { highlighted_ = highlighted; }

// Example: a control that is highlighted and selected while enabled gives 1|4 = 5; with no flag
// set it gives Normal, which is 0.
ControlState Control::state() const {
    unsigned bits = 0;
    if (highlighted_) bits |= static_cast<unsigned>(ControlState::Highlighted);
    if (!enabled_) bits |= static_cast<unsigned>(ControlState::Disabled);
    if (selected_) bits |= static_cast<unsigned>(ControlState::Selected);
    return static_cast<ControlState>(bits);
}

Control::ActionId Control::addAction(ControlEvent event, Action action) {
    return addEntry(event, nullptr, std::move(action));
}

Control::ActionId Control::addEntry(ControlEvent event, const void* target, Action action) {
    // Ids are never reused, so an old id passed to removeAction cannot remove a newer entry.
    ActionId id = nextId_++;
    actions_.push_back({id, event, target, std::move(action)});
    return id;
}

void Control::removeAction(ActionId id) {
    std::erase_if(actions_, [id](const Entry& e) { return e.id == id; });
}

void Control::removeTarget(const void* target) {
    std::erase_if(actions_, [target](const Entry& e) { return e.target == target; });
}

std::size_t Control::actionCount(ControlEvent event) const {
    return static_cast<std::size_t>(
        std::count_if(actions_.begin(), actions_.end(), [event](const Entry& e) { return e.event == event; }));
}

// The control must be owned by a shared_ptr, because shared_from_this throws std::bad_weak_ptr
// otherwise.
void Control::sendActions(ControlEvent event) {
    // An action may add or remove actions, or drop the last owner of this
    // control: run a snapshot while holding the control alive.
    auto self = std::static_pointer_cast<Control>(shared_from_this());
    // Each matching action is copied into due before any of them runs. Actions added during the
    // loop wait for the next event, and actions removed during it still run this once.
    std::vector<Action> due;
    for (const auto& e : actions_)
        if (e.event == event) due.push_back(e.action);
    for (auto& action : due) action(self);
}

bool Control::beginTracking(Point local) {
    if (!enabled_) return false;
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    sendActions(ControlEvent::TouchDown);
    (void)local;
    return true;
}

void Control::continueTracking(Point local) {
    if (!tracking_) return;
    touchInside_ = isTouchInside(local);
    setHighlighted(touchInside_);
    sendActions(touchInside_ ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::endTracking(Point local) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    // Inside or outside is judged from the lift point itself, not from touchInside_.
    sendActions(isTouchInside(local) ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::cancelTracking() {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

void Control::touchesBegan(const Touch& touch) {
    // When beginTracking returns false (a disabled control), the touch goes on to View.
    if (!beginTracking(touch.locationIn(this))) View::touchesBegan(touch);
}

void Control::touchesMoved(const Touch& touch) {
    if (tracking_) continueTracking(touch.locationIn(this));
    else View::touchesMoved(touch);
}

void Control::touchesEnded(const Touch& touch) {
    if (tracking_) endTracking(touch.locationIn(this));
    else View::touchesEnded(touch);
}

void Control::touchesCancelled(const Touch& touch) {
    if (tracking_) cancelTracking();
    else View::touchesCancelled(touch);
}

}  // namespace platform
