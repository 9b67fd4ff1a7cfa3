/*
 * Builds the keyboard notifications and reads them back. postShow and postHide take their begin
 * and end frames from the device's screen size and hand them to post, which sends the frame-change
 * notification and then the show or hide one, both with the same userInfo. frameChange parses such
 * a userInfo, so a listener can learn the keyboard's target top edge and the move's duration.
 */
#include "platform/ui/Keyboard.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace {
// Index 1 of this array is the top edge that frameChange reads back.
nlohmann::json rectJson(Rect r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

void post(const char* name, Rect from, Rect to) {
    nlohmann::json info = {{"frameBegin", rectJson(from)},
                           {"frameEnd", rectJson(to)},
                           {"duration", Keyboard::kAnimationDuration}};
    // The frame-change notification always goes first, so a listener of both sees the change
    // before the show or hide.
    NotificationCenter::defaultCenter().post(Keyboard::kWillChangeFrameNotification, nullptr, info);
    NotificationCenter::defaultCenter().post(name, nullptr, info);
}
}  // namespace

Rect Keyboard::shownFrame() {
    // Shown and hidden are then the same frame, so both notifications carry equal begin and end
    // frames and nothing moves.
    if (Device::hasHardwareKeyboard()) return hiddenFrame();
    double h = Device::screenHeight();
    // For example, a screen 568 points high puts the top at 568 - 216 = 352.
    return Rect(0, h - kHeight, Device::screenWidth(), kHeight);
}

Rect Keyboard::hiddenFrame() { return Rect(0, Device::screenHeight(), Device::screenWidth(), kHeight); }

void Keyboard::postShow() { post(kWillShowNotification, hiddenFrame(), shownFrame()); }

void Keyboard::postHide() { post(kWillHideNotification, shownFrame(), hiddenFrame()); }

std::optional<Keyboard::FrameChange> Keyboard::frameChange(const Notification& note) {
    const auto& info = note.userInfo;
    if (!info.is_object()) return std::nullopt;
    auto end = info.find("frameEnd");
    if (end == info.end() || !end->is_array() || end->size() != 4) return std::nullopt;
    for (const auto& number : *end)
        if (!number.is_number()) return std::nullopt;
    FrameChange change;
    // Only y is kept; the other three are checked as numbers but unused.
    change.top = (*end)[1].get<double>();
    auto duration = info.find("duration");
    // A missing or non-numeric duration keeps the default.
    if (duration != info.end() && duration->is_number()) change.duration = duration->get<double>();
    return change;
}

}  // namespace platform
