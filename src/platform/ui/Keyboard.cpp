#include "platform/ui/Keyboard.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace {
nlohmann::json rectJson(Rect r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

void post(const char* name, Rect from, Rect to) {
    nlohmann::json info = {{"frameBegin", rectJson(from)},
                           {"frameEnd", rectJson(to)},
                           {"duration", Keyboard::kAnimationDuration}};
    NotificationCenter::defaultCenter().post(Keyboard::kWillChangeFrameNotification, nullptr, info);
    NotificationCenter::defaultCenter().post(name, nullptr, info);
}
}  // namespace

Rect Keyboard::shownFrame() {
    double h = Device::screenHeight();
    return Rect(0, h - kHeight, Device::screenWidth(), kHeight);
}

Rect Keyboard::hiddenFrame() { return Rect(0, Device::screenHeight(), Device::screenWidth(), kHeight); }

void Keyboard::postShow() { post(kWillShowNotification, hiddenFrame(), shownFrame()); }

void Keyboard::postHide() { post(kWillHideNotification, shownFrame(), hiddenFrame()); }

}  // namespace platform
