#pragma once

#include <map>
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace platform {

class Painter;

// A horizontal slider between minimumValue and maximumValue. The thumb follows
// the finger; a continuous slider sends ValueChanged on every move, another
// only when the finger lifts. Setting the value from code sends nothing.
class Slider : public Control {
public:
    using Control::Control;

    double value() const { return value_; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    Color minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(Color c) { minTint_ = c; }
    Color maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(Color c) { maxTint_ = c; }
    void setThumbImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> thumbImage(ControlState state) const;
    std::shared_ptr<Image> currentThumbImage() const;
    void setMinimumTrackImage(std::shared_ptr<Image> image) { minTrackImage_ = std::move(image); }
    void setMaximumTrackImage(std::shared_ptr<Image> image) { maxTrackImage_ = std::move(image); }

    // The value a finger at x (own coordinates) stands for.
    double valueAt(double x) const;
    Rect thumbRect() const;

    bool beginTracking(Point local) override;
    void continueTracking(Point local) override;
    void endTracking(Point local) override;
    void draw(Painter& painter) const override;

private:
    Size thumbSize() const;
    void follow(Point local);

    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    bool movedSinceReport_ = false;
    Color minTint_{0.0, 0.48, 1.0, 1};
    Color maxTint_ = Color::gray(0.72);
    std::map<unsigned, std::shared_ptr<Image>> thumbImages_;
    std::shared_ptr<Image> minTrackImage_, maxTrackImage_;
};

}  // namespace platform
