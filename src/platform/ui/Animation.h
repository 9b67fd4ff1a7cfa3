#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {

// A layer animation: one property of a view's presentation moving over
// time on the run loop's clock. The view's own (model) values never change.
// Key paths understood:
//   "opacity"                                 double
//   "position" (the centre)                   Point    "position.x", "position.y": double
//   "transform.rotation.z" / "transform.rotation"  radians
//   "transform.scale", "transform.scale.x", "transform.scale.y"
//   "transform.translation.x", "transform.translation.y"
// Rotation, scale and translation compose with the view's own transform.
class Animation : public Object {
public:
    using Value = std::variant<double, Point>;
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    // from/to: a missing end is the view's model value.
    static std::shared_ptr<Animation> basic(std::string keyPath);
    // values at keyTimes (0..1, as many as values; evenly spaced when empty).
    static std::shared_ptr<Animation> keyframe(std::string keyPath);

    explicit Animation(std::string keyPath) : keyPath_(std::move(keyPath)) {}

    const std::string& keyPath() const { return keyPath_; }
    std::optional<Value> fromValue;
    std::optional<Value> toValue;
    std::vector<Value> values;    // keyframes
    std::vector<double> keyTimes;
    double duration = 0.25;
    double repeatCount = 0;       // extra-less count of cycles; 0 and 1 mean once; kForever
    bool autoreverses = false;
    double beginDelay = 0;        // seconds after being added
    AnimationCurve curve = AnimationCurve::Linear;
    // Off: the end value stays on screen after the animation ends (and the
    // animation stays attached), like a forwards fill.
    bool removedOnCompletion = true;
    // Runs once: finished is false when removed or replaced before its end.
    std::function<void(bool finished)> onStop;

    bool isKeyframe() const { return !values.empty(); }
    // Seconds from start to end over every cycle; infinity when forever.
    double totalDuration() const;
    // The value at `elapsed` seconds after it was added, with model as the
    // missing ends; nullopt before it begins (or after its end when removed).
    std::optional<Value> valueAt(double elapsed, const Value& model) const;

private:
    std::string keyPath_;
};

// Timing curves shared by block and layer animations: t in 0..1 -> 0..1.
double applyCurve(AnimationCurve curve, double t);

}  // namespace platform
