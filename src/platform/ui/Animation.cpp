/*
 * Computes what a layer animation shows at a given moment. valueAt turns elapsed time into a
 * fraction through one cycle and passes it through applyCurve. It then blends the from and to
 * values, or the neighbouring keyframes, with mix. totalDuration gives the end time that decides
 * when removedOnCompletion applies.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Points blend per coordinate and doubles linearly: f = 0.25 between 0 and 8 gives 2.
Animation::Value mix(const Animation::Value& a, const Animation::Value& b, double f) {
    if (std::holds_alternative<Point>(a) && std::holds_alternative<Point>(b)) {
        Point p = std::get<Point>(a), q = std::get<Point>(b);
        return Point{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f};
    }
    if (std::holds_alternative<double>(a) && std::holds_alternative<double>(b)) {
        double p = std::get<double>(a), q = std::get<double>(b);
        return p + (q - p) * f;
    }
    return f < 1 ? a : b;  // mismatched kinds: no blend
}

}  // namespace

double applyCurve(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case AnimationCurve::Linear: return t;
        case AnimationCurve::EaseIn: return t * t;
        case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
        // Smoothstep: flat at both ends, and 0.5 maps to 0.5.
        case AnimationCurve::EaseInOut: return t * t * (3 - 2 * t);
    }
    return t;
}

std::shared_ptr<Animation> Animation::basic(std::string keyPath) {
    return std::make_shared<Animation>(std::move(keyPath));
}

std::shared_ptr<Animation> Animation::keyframe(std::string keyPath) {
    return std::make_shared<Animation>(std::move(keyPath));
}

double Animation::totalDuration() const {
    // A repeatCount of 0 or below counts as one cycle. Autoreverse doubles each cycle, so duration
    // 1 with repeatCount 2.5 gives 5 seconds.
    double cycles = repeatCount <= 0 ? 1 : repeatCount;
    if (std::isinf(cycles)) return kForever;
    return cycles * duration * (autoreverses ? 2 : 1);
}

std::optional<Animation::Value> Animation::valueAt(double elapsed, const Value& model) const {
    double local = elapsed - beginDelay;
    if (local < 0) return std::nullopt;
    double f;
    if (duration <= 0) {
        f = 1;
    } else if (local >= totalDuration()) {
        if (removedOnCompletion) return std::nullopt;
        double cycles = repeatCount <= 0 ? 1 : repeatCount;
        double frac = cycles - std::floor(cycles);
        // For repeatCount 2.5 the final fraction is 0.5. For a whole count it is the cycle's end:
        // 1, or 0 when the cycle reverses back to its start.
        f = frac == 0 ? (autoreverses ? 0 : 1) : frac;  // where the last, partial cycle stopped
    } else {
        double cycle = duration * (autoreverses ? 2 : 1);
        // pos runs from 0 to 2 across a reversing cycle. With duration 1 and local 1.5, pos is 1.5
        // and f becomes 0.5 on the way back.
        double pos = std::fmod(local, cycle) / duration;
        f = autoreverses && pos > 1 ? 2 - pos : pos;
    }
    f = applyCurve(curve, f);

    if (values.empty()) return mix(fromValue.value_or(model), toValue.value_or(model), f);
    if (values.size() == 1) return values.front();
    // Keyframes: evenly spaced unless keyTimes (one per value) say otherwise.
    std::size_t n = values.size();
    // keyTimes are used only when there is one per value; otherwise three values fall at 0, 0.5
    // and 1.
    auto timeOf = [&](std::size_t i) { return keyTimes.size() == n ? keyTimes[i] : double(i) / double(n - 1); };
    if (f <= timeOf(0)) return values.front();
    for (std::size_t i = 1; i < n; ++i) {
        double t0 = timeOf(i - 1), t1 = timeOf(i);
        // Two keyframes at the same time jump to the later value rather than divide by zero.
        if (f <= t1) return mix(values[i - 1], values[i], t1 > t0 ? (f - t0) / (t1 - t0) : 1);
    }
    return values.back();
}

}  // namespace platform
