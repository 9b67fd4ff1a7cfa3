#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace platform {

// Recognised when the finger travels kMinimumDistance points in direction
// within kMaximumDuration seconds, staying mostly on that axis.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum class Direction : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;
    using GestureRecognizer::GestureRecognizer;

    // A bit set of Direction values.
    unsigned directions() const { return directions_; }
    void setDirection(Direction d) { directions_ = static_cast<unsigned>(d); }
    void setDirections(unsigned bits) { directions_ = bits; }

    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    bool isDiscrete() const override { return true; }

private:
    bool matches(const Touch& touch) const;
    unsigned directions_ = static_cast<unsigned>(Direction::Right);
};

}  // namespace platform
