#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Timer;
}

class AnimationView;

// The idle picture of the home screen: fifteen translucent circles around
// the listen button that start pulsing one after another, gather to the
// centre when listening starts and scatter back when it ends.
class RecorderView : public platform::View {
public:
    static constexpr int kCircleCount = 15;
    static constexpr double kStaggerSeconds = 0.3;
    // The stagger counter steps by 300 a tick; past 3000 every circle runs.
    static constexpr int kCountStep = 300;
    static constexpr int kCountLimit = 3000;

    RecorderView(platform::ConstructionKey, platform::Rect frame);
    ~RecorderView() override;

    void closeAnimation();
    void openAnimation();
    void startAnimation();
    // While the home screen is covered (another screen over it) the circles
    // hold still and their timer stops; resume brings back the pulse that ran.
    void pauseAnimation();
    void resumeAnimation();
    bool paused() const { return paused_; }

    const std::vector<std::shared_ptr<AnimationView>>& layersArr() const { return layersArr_; }
    const std::vector<platform::Point>& pointsArr() const { return pointsArr_; }  // offsets from the middle
    const std::vector<double>& radiusArr() const { return radiusArr_; }          // diameters
    bool animating() const { return animating_; }
    bool staggerRunning() const { return timer_ != nullptr; }
    int timerCount() const { return timerCount_; }

    // The circles each stagger step starts.
    static const std::vector<std::vector<int>>& staggerSteps();

protected:
    void didMoveToWindow() override;

private:
    void didConstruct() override;
    void tick();

    std::vector<std::shared_ptr<AnimationView>> layersArr_;
    std::vector<platform::Point> pointsArr_;
    std::vector<double> radiusArr_;
    bool animating_ = false;
    bool paused_ = false;
    bool pulseWhenResumed_ = false;
    std::shared_ptr<platform::Timer> timer_;
    int timerCount_ = 0;
};
