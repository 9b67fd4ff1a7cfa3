/*
 * Maps a value between min_ and max_ to a thumb position across the bounds, and a finger's x back
 * to a value. Tracking runs beginTracking, continueTracking and endTracking, and each of them
 * calls follow. A continuous slider reports each change; any other slider sets movedSinceReport_
 * and sends one ValueChanged at the end. Thumb images are kept per control state, with Normal as
 * the fallback.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/ui/Painter.h"

namespace platform {

namespace {
constexpr double kDefaultThumb = 28;
}

// The upper bound is max(min_, max_), so clamp always gets low ≤ high. The animated flag is
// ignored and nothing is sent.
void Slider::setValue(double value, bool) { value_ = std::clamp(value, min_, std::max(min_, max_)); }

void Slider::setMinimumValue(double v) {
    min_ = v;
    // Raising the minimum past the maximum pushes the maximum along; the value is then clamped
    // again.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::setThumbImage(std::shared_ptr<Image> image, ControlState state) {
    // Images are keyed by the state's numeric value; a later image for the same state replaces the
    // earlier one.
    thumbImages_[static_cast<unsigned>(state)] = std::move(image);
}

std::shared_ptr<Image> Slider::thumbImage(ControlState state) const {
    auto it = thumbImages_.find(static_cast<unsigned>(state));
    return it == thumbImages_.end() ? nullptr : it->second;
}

std::shared_ptr<Image> Slider::currentThumbImage() const {
    if (auto image = thumbImage(state())) return image;
    return thumbImage(ControlState::Normal);
}

Size Slider::thumbSize() const {
    if (auto image = currentThumbImage()) return image->size();
    return {kDefaultThumb, kDefaultThumb};
}

// The thumb centre can only travel span = width - thumb width. A width of 228 with a 28-point
// thumb gives half 14 and span 200, so x 114 is t 0.5, the middle value. Points past either end
// clamp to min_ or max_.
double Slider::valueAt(double x) const {
    double half = thumbSize().width / 2;
    double span = bounds().width() - 2 * half;
    if (span <= 0 || max_ <= min_) return min_;
    double t = std::clamp((x - half) / span, 0.0, 1.0);
    return min_ + t * (max_ - min_);
}

Rect Slider::thumbRect() const {
    Size t = thumbSize();
    double span = bounds().width() - t.width;
    // With an empty range the thumb sits at the left edge.
    double ratio = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    return Rect(std::max(0.0, span) * ratio, (bounds().height() - t.height) / 2, t.width, t.height);
}

void Slider::follow(Point local) {
    double v = valueAt(local.x);
    // A move that lands on the same value sends nothing and marks nothing.
    if (v == value_) return;
    value_ = v;
    if (continuous_) sendActions(ControlEvent::ValueChanged);
    else movedSinceReport_ = true;
}

bool Slider::beginTracking(Point local) {
    if (!Control::beginTracking(local)) return false;
    // The flag is reset so a report from an earlier drag cannot carry over.
    movedSinceReport_ = false;
    follow(local);
    return true;
}

void Slider::continueTracking(Point local) {
    if (!isTracking()) return;
    Control::continueTracking(local);
    follow(local);
}

void Slider::endTracking(Point local) {
    if (!isTracking()) return;
    // The lift point is applied before the base call, so the final value counts.
    follow(local);
    Control::endTracking(local);
    // A non-continuous slider sends a single ValueChanged here, and only if the value changed
    // during the drag.
    if (movedSinceReport_) {
        movedSinceReport_ = false;
        sendActions(ControlEvent::ValueChanged);
    }
}

void Slider::draw(Painter& painter) const {
    View::draw(painter);
    Rect thumb = thumbRect();
    double midY = bounds().height() / 2;
    double cx = thumb.minX() + thumb.width() / 2;
    // The track is 2 points tall and split at the thumb centre: the minimum part on the left, the
    // maximum part on the right.
    Rect minTrack(0, midY - 1, cx, 2), maxTrack(cx, midY - 1, bounds().width() - cx, 2);
    if (minTrackImage_) painter.drawImage(*minTrackImage_, minTrack);
    else painter.fillRect(minTrack, minTint_, 1);
    if (maxTrackImage_) painter.drawImage(*maxTrackImage_, maxTrack);
    else painter.fillRect(maxTrack, maxTint_, 1);
    if (auto image = currentThumbImage()) {
        painter.drawImage(*image, thumb);
    } else {
        painter.fillEllipse(thumb, Color::white());
        painter.strokeEllipse(thumb, Color::gray(0.7, 0.8), 0.5);
    }
}

}  // namespace platform
