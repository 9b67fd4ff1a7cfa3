#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Timer;
}

// One level bar of the listening animation: two rounded layers that grow
// from a 4-point dot with the microphone level and walk through six shades
// of blue, one step a second.
class ScaleView : public platform::View {
public:
    static constexpr int kColourCount = 6;
    static constexpr double kDotSize = 4;
    // The level at which a bar leaves its dot, and one past it its full size.
    static constexpr double kRestLevel = 1.3;
    static constexpr double kColourTickSeconds = 1.0;
    static constexpr double kColourFadeSeconds = 2.0;
    static constexpr double kBackOpacity = 0.4;
    static constexpr double kFrontOpacity = 0.15;

    ~ScaleView() override;

    void startColorAnimation();
    void startAnimationWithVolume(double s);
    void stopAnimation();

    static platform::Color colour(int index);  // index modulo the table

    const std::shared_ptr<platform::View>& bgView() const { return bgView_; }
    const std::shared_ptr<platform::View>& fgView() const { return fgView_; }
    platform::Size bSize() const { return bSize_; }
    platform::Size fSize() const { return fSize_; }
    int curFlag() const { return curFlag_; }
    int tempFlag() const { return tempFlag_; }
    bool colourTimerRunning() const { return colorTimer_ != nullptr; }

    // bSize and fSize: the largest back and front layer; flag: the bar's
    // number 0..5, also its resting colour.
    ScaleView(platform::ConstructionKey, platform::Rect frame, platform::Size bSize, platform::Size fSize, int flag);

private:
    void didConstruct() override;
    void colourTick();
    void setLayerColour(platform::Color colour);

    platform::Size bSize_, fSize_;
    int curFlag_ = 0;
    int tempFlag_ = 0;
    std::shared_ptr<platform::View> bgView_, fgView_;
    std::shared_ptr<platform::Timer> colorTimer_;
};
