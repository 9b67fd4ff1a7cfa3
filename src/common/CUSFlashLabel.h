#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {
class Timer;
}

// A one-line label whose text a soft spotlight of another colour sweeps
// across, left to right, while animating: the shimmer of "searching" texts.
// The sweep steps on the main run loop's clock, 32 ticks a second.
class CUSFlashLabel : public platform::Label {
public:
    static constexpr double kTickSeconds = 0.03125;
    static constexpr double kStep = 0.040625;
    static constexpr double kSweepStart = -0.5;
    static constexpr double kSweepEnd = 1.5;   // past here the spotlight is off the text
    static constexpr double kRestEnd = 2.0;    // past here the sweep starts again

    explicit CUSFlashLabel(platform::Rect frame = {});
    ~CUSFlashLabel() override;

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }

    platform::Color spotlightColor() const { return spotlightColor_; }
    void setSpotlightColor(platform::Color color) { spotlightColor_ = color; }
    // The spotlight's centre as a fraction of the text's width (0 its left
    // edge, 1 its right edge).
    double spotlightPoint() const { return spotlightPoint_; }
    platform::ContentMode contentMode() const { return contentMode_; }
    void setContentMode(platform::ContentMode mode) { contentMode_ = mode; }

    // How many times the label asked to be drawn again (each sweep step on
    // the text, and stopping); the shimmer's frame count.
    int redrawCount() const { return redrawCount_; }
    // Where the text is drawn in the bounds, by alignment and content mode.
    platform::Rect textFrame() const;

    void draw(platform::Painter& painter) const override;

private:
    void tick();
    void redraw();

    platform::Color spotlightColor_ = platform::Color::white();
    platform::ContentMode contentMode_ = platform::ContentMode::Center;
    std::shared_ptr<platform::Timer> timer_;
    double spotlightPoint_ = kSweepStart;
    // The position the last redraw showed; ticks off the text leave it.
    double drawnSpotlightPoint_ = kSweepStart;
    int redrawCount_ = 0;
};
