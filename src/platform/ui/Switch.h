#pragma once

#include "platform/ui/Control.h"

namespace platform {

class Painter;

// An on/off switch of the platform's fixed size. A tap flips it and sends
// ValueChanged; setting it from code sends nothing.
class Switch : public Control {
public:
    static constexpr Size kSize{51, 31};
    // Keeps the origin; the size is always kSize.
    explicit Switch(Rect frame = {});

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color c) { onTint_ = c; }
    Color thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(Color c) { thumbTint_ = c; }

    void endTracking(Point local) override;
    void draw(Painter& painter) const override;

private:
    bool on_ = false;
    Color onTint_{0.30, 0.85, 0.39, 1};
    Color thumbTint_ = Color::white();
};

}  // namespace platform
