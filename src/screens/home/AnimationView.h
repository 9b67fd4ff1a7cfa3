#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Animation;
}

// One translucent circle of the idle cluster around the listen button: it
// pulses in place, gathers to the screen centre and flies back.
class AnimationView : public platform::View {
public:
    static constexpr double kDefaultScale = 1.2;
    // The platform's animation duration when none is set.
    static constexpr double kDefaultDuration = 0.25;


    // Endless pulse from 1 to scale() and back, under the key "scale".
    void startAnimation();
    // Back from the screen centre to the circle's own place ("tran").
    void openAnimation();
    // Pulse off; to the screen centre and held there ("position").
    void stopAnimation();
    void cleanAnimation();

    // 0 means kDefaultScale.
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    // 0 means kDefaultDuration.
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }

    AnimationView(platform::ConstructionKey, platform::Rect frame);

    // Only its round background: clipping it to the circle changes nothing.
    bool drawsOnlyBackground() const override { return true; }

private:
    double effectiveDuration() const { return duration_ > 0 ? duration_ : kDefaultDuration; }
    // Where the circles gather, in the superview's space.
    platform::Point screenCentre() const;
    void addMove(platform::Point from, platform::Point to, const std::string& key);

    double scale_ = 0;
    double duration_ = 0;
    std::shared_ptr<platform::Animation> pulse_;  // made on first use, then reused
};
