#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace platform {

// Recognised when the finger lifts after numberOfTapsRequired quick taps
// that each stayed within a few points of where they started.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10;
    using GestureRecognizer::GestureRecognizer;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    bool isDiscrete() const override { return true; }

private:
    int tapsRequired_ = 1;
};

}  // namespace platform
