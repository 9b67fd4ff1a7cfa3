#include "screens/home/RecorderView.h"

#include <algorithm>

#include "platform/foundation/Timer.h"
#include "screens/home/AnimationView.h"

namespace {

// Diameters in points, circles 0 to 14.
const double kDiameters[RecorderView::kCircleCount] = {60, 20, 38, 20, 42, 10, 68, 90, 20, 56, 60, 26, 12, 12, 8};
// Centres as offsets from (160, vertical middle): a loose cluster around the
// 124-point button, about 75 points above and 70 below the middle.
const platform::Point kOffsets[RecorderView::kCircleCount] = {
    {-88, -38}, {-52, -70}, {46, -56}, {98, -16}, {84, 44},  {-110, 18}, {-70, 40}, {0, -22},
    {118, 30},  {56, 14},   {-40, 8},  {-18, 57}, {28, 60},  {-126, -30}, {126, -52},
};
// How far each circle swells when it pulses (0: the default).
const double kScales[RecorderView::kCircleCount] = {1.5, 0, 0, 1.3, 1.5, 0, 1.1, 0, 1.4, 0, 1.3, 0, 1.5, 1.5, 1.8};
// Blues and violets at 0.8 opacity.
const platform::Color kColours[] = {
    {0.45, 0.62, 0.95, 0.8}, {0.55, 0.48, 0.90, 0.8}, {0.36, 0.55, 0.92, 0.8},
    {0.62, 0.52, 0.94, 0.8}, {0.40, 0.70, 0.96, 0.8},
};

}  // namespace

RecorderView::RecorderView(platform::ConstructionKey, platform::Rect frame) : View(frame) { setBackgroundColor(platform::Color::white()); }

RecorderView::~RecorderView() {
    if (timer_) timer_->invalidate();
}

const std::vector<std::vector<int>>& RecorderView::staggerSteps() {
    static const std::vector<std::vector<int>> steps = {{7}, {6, 4}, {3}, {10}, {12}, {11},
                                                        {9, 0}, {5}, {1}, {2}, {8, 13, 14}};
    return steps;
}

void RecorderView::didConstruct() {
    const double middleX = 160;
    const double middleY = frame().size.height / 2;
    for (int i = 0; i < kCircleCount; ++i) {
        const double d = kDiameters[i];
        const platform::Point offset = kOffsets[i];
        auto circle = platform::construct<AnimationView>(
            platform::Rect(middleX + offset.x - d / 2, middleY + offset.y - d / 2, d, d));
        circle->setBackgroundColor(kColours[i % std::size(kColours)]);
        circle->setScale(kScales[i]);
        circle->setUserInteractionEnabled(false);
        addSubview(circle);
        layersArr_.push_back(circle);
        pointsArr_.push_back(offset);
        radiusArr_.push_back(d);
    }
}

void RecorderView::didMoveToWindow() {
    if (window() && !animating_ && !layersArr_.empty()) {
        startAnimation();
        animating_ = true;
    }
}

void RecorderView::startAnimation() {
    if (timer_) return;
    timerCount_ = 0;
    std::weak_ptr<RecorderView> weak = std::static_pointer_cast<RecorderView>(shared_from_this());
    timer_ = platform::Timer::scheduled(kStaggerSeconds, true, [weak](const std::shared_ptr<platform::Timer>&) {
        if (auto self = weak.lock()) self->tick();
    });
}

void RecorderView::pauseAnimation() {
    if (paused_) return;
    paused_ = true;
    // Gathered at the centre, the circles belong to the listening look, which
    // brings them back itself; otherwise they pulse again when resumed.
    pulseWhenResumed_ = std::none_of(layersArr_.begin(), layersArr_.end(), [](const auto& circle) {
        return circle->animationForKey("position") != nullptr;
    });
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    for (auto& circle : layersArr_) circle->removeAnimation("scale");
}

void RecorderView::resumeAnimation() {
    if (!paused_) return;
    paused_ = false;
    if (!pulseWhenResumed_) return;
    // Not in the window yet (a tab on its way in): it starts when it arrives.
    if (window()) startAnimation();
    else animating_ = false;
}

void RecorderView::tick() {
    if (timerCount_ > kCountLimit) {
        timer_->invalidate();
        timer_.reset();
        return;
    }
    const auto& steps = staggerSteps();
    const size_t step = size_t(timerCount_ / kCountStep);
    if (step < steps.size())
        for (int index : steps[step]) layersArr_[size_t(index)]->startAnimation();
    timerCount_ += kCountStep;
}

void RecorderView::closeAnimation() {
    for (auto& circle : layersArr_) circle->stopAnimation();
}

void RecorderView::openAnimation() {
    for (auto& circle : layersArr_) circle->openAnimation();
    startAnimation();
}
