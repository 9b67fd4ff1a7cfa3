#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

class CUSFlashLabel;
class ScaleView;

// The full-screen listening picture: a ring that rotates and swells with the
// microphone level, twelve level bars, and the shimmering "searching" text
// while the answer is awaited. The home screen drives its phases.
class RecordAnimationView : public platform::View {
public:
    static constexpr double kButtonSize = 124;
    static constexpr double kRotationSize = 110;
    static constexpr double kRotationSeconds = 1.5;
    static constexpr double kVolumeSeconds = 0.07;
    static constexpr int kBarsPerSide = 6;


    // Listening phase: the ring turns, the bars cycle their colours.
    void startAnimation();
    // Level 0..1; only while listening.
    void setVolume(double level);
    // Searching phase: bars at rest, the text shimmers.
    void startSearchAnimation();
    void stopAnimation();

    // The ring's scale for a level: 0.5 for silence, 3 for full level.
    static double ringScale(double level);
    // s = 5 (1 - 1 / (v^0.25 + 1)): 0 for silence, 2.5 for full level.
    static double levelValue(double level);

    const std::shared_ptr<platform::View>& circleView() const { return circleView_; }
    const std::shared_ptr<platform::View>& outerCircle() const { return outerCircle_; }
    const std::shared_ptr<platform::ImageView>& rotationView() const { return rotationView_; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::Button>& cancelBtn() const { return cancelBtn_; }
    // Left bars 0..5, then right bars 0..5.
    const std::vector<std::shared_ptr<ScaleView>>& scaleArr() const { return scaleArr_; }
    const std::shared_ptr<CUSFlashLabel>& searchLb() const { return searchLb_; }
    bool animated() const { return animated_; }

    RecordAnimationView(platform::ConstructionKey, platform::Rect frame);

private:
    void didConstruct() override;

    std::shared_ptr<platform::View> circleView_, outerCircle_;
    std::shared_ptr<platform::ImageView> rotationView_, iconView_;
    std::shared_ptr<platform::Button> cancelBtn_;
    std::vector<std::shared_ptr<ScaleView>> scaleArr_;
    std::shared_ptr<CUSFlashLabel> searchLb_;
    bool animated_ = false;
};
