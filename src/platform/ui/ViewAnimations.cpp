/*
 * Keeps each view's running animations and works out what the view shows at a given instant.
 * animate() and performWithoutAnimation() push a Transaction onto a main-thread stack around their
 * changes. While that stack is non-empty, recordAnimatedChange turns a property change into a
 * PropertyAnimation that starts from the value on screen. presentation() copies the model values
 * and lets apply() blend each running property animation from its start value toward the model
 * value, then lays keyed layer animations over the result. Time comes from now(), which a
 * FrameInstant holds fixed while it lives.
 */
#include "platform/ui/ViewAnimations.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"

namespace platform {

namespace {

// animate() blocks nest; the innermost one's settings apply. Touched only on
// the main thread, like every view.
std::vector<ViewAnimations::Transaction>& transactions() {
    // Built on first use; the innermost block's Transaction sits at the back.
    static std::vector<ViewAnimations::Transaction> stack;
    return stack;
}

// Blends all six slots; f 0 gives a and f 1 gives b, e.g. a 0, b 10, f 0.25 gives 2.5.
ViewAnimations::Values lerp(const ViewAnimations::Values& a, const ViewAnimations::Values& b, double f) {
    ViewAnimations::Values r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = a[i] + (b[i] - a[i]) * f;
    return r;
}

// The base value a layer animation is evaluated against: the model opacity or position, 1 for any
// scale key, and 0 for the rest.
Animation::Value modelValueFor(const std::string& key, const View::Presentation& p) {
    if (key == "opacity") return p.alpha;
    if (key == "position") return p.frame.center();
    if (key == "position.x") return p.frame.midX();
    if (key == "position.y") return p.frame.midY();
    if (key.rfind("transform.scale", 0) == 0) return 1.0;
    return 0.0;  // rotation and translation compose with the view's transform
}

// Any value that is not a double, such as a Point, reads as 0.
double asDouble(const Animation::Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    return 0;
}

// Rotation and scale go before the existing transform and translations after it, so several layers
// on one view compose in list order. Position keys keep the size and move the centre, e.g. width
// 100 and position.x 200 give origin.x 150.
void applyLayerValue(const std::string& key, const Animation::Value& v, View::Presentation& p) {
    if (key == "position") {
        // A non-Point value leaves the frame where it is.
        Point c = std::holds_alternative<Point>(v) ? std::get<Point>(v) : p.frame.center();
        p.frame = Rect(c.x - p.frame.width() / 2, c.y - p.frame.height() / 2, p.frame.width(), p.frame.height());
        return;
    }
    double d = asDouble(v);
    // Opacity is clamped to 0..1; keys not listed are ignored.
    if (key == "opacity") p.alpha = std::clamp(d, 0.0, 1.0);
    else if (key == "position.x") p.frame.origin.x = d - p.frame.width() / 2;
    else if (key == "position.y") p.frame.origin.y = d - p.frame.height() / 2;
    else if (key == "transform.rotation.z" || key == "transform.rotation")
        p.transform = AffineTransform::rotation(d).concat(p.transform);
    else if (key == "transform.scale") p.transform = AffineTransform::scale(d, d).concat(p.transform);
    else if (key == "transform.scale.x") p.transform = AffineTransform::scale(d, 1).concat(p.transform);
    else if (key == "transform.scale.y") p.transform = AffineTransform::scale(1, d).concat(p.transform);
    else if (key == "transform.translation.x") p.transform = p.transform.concat(AffineTransform::translation(d, 0));
    else if (key == "transform.translation.y") p.transform = p.transform.concat(AffineTransform::translation(0, d));
}

}  // namespace

namespace {

// The instant of the frame being drawn on this thread, if one is.
thread_local std::optional<double> frameInstant;

}  // namespace

// Inside a frame every caller sees the same instant; otherwise the main run loop's current time in
// seconds.
double ViewAnimations::now() {
    if (frameInstant) return *frameInstant;
    return toSeconds(RunLoop::main().now().time_since_epoch());
}

// Only the first one on a thread sets the instant, and only that one clears it in the destructor,
// so a nested one cannot end the outer frame's instant early.
FrameInstant::FrameInstant() : outermost_(!frameInstant) {
    if (outermost_) frameInstant = ViewAnimations::now();
}

FrameInstant::~FrameInstant() {
    if (outermost_) frameInstant.reset();
}

const ViewAnimations::Transaction* ViewAnimations::current() {
    auto& s = transactions();
    return s.empty() ? nullptr : &s.back();
}
void ViewAnimations::push(Transaction t) { transactions().push_back(t); }
// Popping an empty stack is ignored.
void ViewAnimations::pop() {
    if (!transactions().empty()) transactions().pop_back();
}

// Packs a property into six doubles with unused slots set to 0; the default case reads the
// background colour.
ViewAnimations::Values ViewAnimations::readPresented(const View::Presentation& p, int property) {
    switch (property) {
        case Frame: return {p.frame.minX(), p.frame.minY(), p.frame.width(), p.frame.height(), 0, 0};
        case BoundsOrigin: return {p.boundsOrigin.x, p.boundsOrigin.y, 0, 0, 0, 0};
        case Alpha: return {p.alpha, 0, 0, 0, 0, 0};
        case Transform: {
            auto& t = p.transform;
            return {t.a, t.b, t.c, t.d, t.tx, t.ty};
        }
        default: {
            auto& c = p.backgroundColor;
            return {c.red, c.green, c.blue, c.alpha, 0, 0};
        }
    }
}

// Inverse of readPresented; alpha is clamped to 0..1 as it is written.
void ViewAnimations::write(View::Presentation& p, int property, const Values& v) {
    switch (property) {
        case Frame: p.frame = Rect(v[0], v[1], v[2], v[3]); break;
        case BoundsOrigin: p.boundsOrigin = {v[0], v[1]}; break;
        case Alpha: p.alpha = std::clamp(v[0], 0.0, 1.0); break;
        case Transform: p.transform = {v[0], v[1], v[2], v[3], v[4], v[5]}; break;
        default: p.backgroundColor = {v[0], v[1], v[2], v[3]}; break;
    }
}

// A property animation runs from its stored from value toward whatever p holds for that property,
// which is the model value. During the delay f stays 0, so from shows. For example, start 10,
// duration 2 and t 11 give f 0.5 before the curve. Layers are applied afterwards, on top of the
// blended values.
void ViewAnimations::apply(View::Presentation& p, double t) const {
    for (auto& a : properties) {
        if (t >= a.start + a.duration) continue;  // ended: the model value shows
        double f = t <= a.start || a.duration <= 0 ? 0 : (t - a.start) / a.duration;
        Values to = readPresented(p, a.property);
        write(p, a.property, lerp(a.from, to, applyCurve(a.curve, f)));
    }
    for (auto& l : layers) {
        const std::string& key = l.animation->keyPath();
        // The animation gets its local time since it was added; when it yields no value, nothing
        // is applied.
        if (auto v = l.animation->valueAt(t - l.addedAt, modelValueFor(key, p))) applyLayerValue(key, *v, p);
    }
}

// Uses the same end test as apply(), so a dropped animation had already stopped showing.
void ViewAnimations::dropFinishedProperties(double t) {
    properties.erase(std::remove_if(properties.begin(), properties.end(),
                                    [t](const PropertyAnimation& a) { return t >= a.start + a.duration; }),
                     properties.end());
}

bool ViewAnimations::running(double t) const {
    // An unstopped layer counts as running, even one with no end. A property animation counts from
    // its delay until its end.
    if (std::any_of(layers.begin(), layers.end(), [](const LayerEntry& l) { return !l.stopped; })) return true;
    return std::any_of(properties.begin(), properties.end(),
                       [t](const PropertyAnimation& a) { return t < a.start + a.duration; });
}

// --- the view's side ----------------------------------------------------------------

void View::recordAnimatedChange(int property) {
    auto* tx = ViewAnimations::current();
    // Animated only inside a block that is not disabled and has a positive duration.
    const bool animated = tx && !tx->disabled && tx->duration > 0;
    // A view that was never animated gets no state for a plain change.
    if (!animated && !animations_) return;
    double t = ViewAnimations::now();
    // Created lazily, on the first animated change.
    if (!animations_) animations_ = std::make_unique<ViewAnimations>();
    animations_->dropFinishedProperties(t);
    // Start from what is on screen now, so a new animation picks up where a
    // running one of the same property is.
    ViewAnimations::Values from{};
    if (animated) from = ViewAnimations::readPresented(presentation(), property);
    // A running animation of this property ends here, short of its end: its
    // block learns it did not finish. A block changing a property twice
    // does not cut itself.
    auto& props = animations_->properties;
    for (auto& a : props)
        if (a.property == property && a.outcome && (!animated || a.outcome != tx->outcome)) a.outcome->finished = false;
    props.erase(std::remove_if(props.begin(), props.end(), [property](auto& a) { return a.property == property; }),
                props.end());
    // A change outside an animation shows at once.
    if (!animated) return;
    // to stays empty because apply() reads the target from the model. The start is shifted by the
    // block's delay.
    props.push_back({property, t + tx->delay, tx->duration, tx->curve, from, {}, tx->outcome});
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    // Defaults: no delay and EaseInOut.
    animate(duration, 0, AnimationCurve::EaseInOut, changes, std::move(completion));
}

void View::animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    auto outcome = std::make_shared<ViewAnimations::Outcome>();
    // Negative durations and delays become 0. A zero duration still gives a current() transaction,
    // but recordAnimatedChange treats it as unanimated.
    ViewAnimations::push({std::max(0.0, duration), std::max(0.0, delay), curve, false, outcome});
    if (changes) changes();
    ViewAnimations::pop();
    if (!completion) return;
    auto& loop = RunLoop::main();
    // The completion fires once duration plus delay have passed, whether or not anything changed.
    // It reports false if any animation of the block was cut; the lambda's copy of outcome keeps
    // it alive until then.
    loop.addTimer(loop.now() + seconds(std::max(0.0, duration) + std::max(0.0, delay)), Duration::zero(),
                  [completion = std::move(completion), outcome] { completion(outcome->finished); });
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    // A disabled transaction shadows any outer animate() block, so these changes show at once and
    // cut running animations of the same property.
    ViewAnimations::push({0, 0, AnimationCurve::Linear, true, nullptr});
    if (changes) changes();
    ViewAnimations::pop();
}

View::Presentation View::presentation() const {
    Presentation p{frame_, boundsOrigin_, alpha_, transform_, backgroundColor_};
    // Model values first, then the animations at the current instant.
    if (animations_) animations_->apply(p, ViewAnimations::now());
    return p;
}

bool View::hasAnimations() const { return animations_ && animations_->running(ViewAnimations::now()); }

void View::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
    if (!animation) return;
    // An animation under the same key is replaced, and its onStop gets false.
    removeAnimation(key);
    if (!animations_) animations_ = std::make_unique<ViewAnimations>();
    auto& loop = RunLoop::main();
    double t = ViewAnimations::now();
    std::uint64_t timer = 0;
    double total = animation->beginDelay + animation->totalDuration();
    // An animation with no finite end gets no timer and runs until it is removed.
    if (std::isfinite(total)) {
        std::weak_ptr<View> weak = weak_from_this();
        std::weak_ptr<Animation> weakAnimation = animation;
        // The lambda holds only weak pointers, so it keeps neither the view nor the animation
        // alive. It matches both key and animation, so a later replacement under the same key is
        // left alone.
        timer = loop.addTimer(loop.now() + seconds(total), Duration::zero(), [weak, weakAnimation, key] {
            auto self = weak.lock();
            auto anim = weakAnimation.lock();
            if (!self || !anim || !self->animations_) return;
            auto& layers = self->animations_->layers;
            auto it = std::find_if(layers.begin(), layers.end(),
                                   [&](auto& l) { return l.key == key && l.animation == anim; });
            if (it == layers.end()) return;
            // Zeroing timer stops removeAnimation from cancelling a timer that has already fired.
            it->timer = 0;
            it->stopped = true;
            // An entry kept after completion stays stopped and is excluded from running checks.
            if (anim->removedOnCompletion) layers.erase(it);
            if (anim->onStop) anim->onStop(true);
        });
    }
    animations_->layers.push_back({key, animation, t, timer, false});
}

void View::removeAnimation(const std::string& key) {
    if (!animations_) return;
    auto& layers = animations_->layers;
    auto it = std::find_if(layers.begin(), layers.end(), [&](auto& l) { return l.key == key; });
    if (it == layers.end()) return;
    // Copied before erase, which invalidates the iterator. onStop(false) goes only to an entry not
    // yet stopped, so a kept finished entry gets no second callback.
    auto entry = *it;
    layers.erase(it);
    if (entry.timer) RunLoop::main().cancelTimer(entry.timer);
    if (!entry.stopped && entry.animation->onStop) entry.animation->onStop(false);
}

void View::removeAllAnimations() {
    if (!animations_) return;
    // Iterates a copy of the keys, because removeAnimation erases from layers.
    for (auto& key : animationKeys()) removeAnimation(key);
}

std::shared_ptr<Animation> View::animationForKey(const std::string& key) const {
    if (!animations_) return nullptr;
    // With duplicate keys, the first entry wins.
    for (auto& l : animations_->layers)
        if (l.key == key) return l.animation;
    return nullptr;
}

std::vector<std::string> View::animationKeys() const {
    std::vector<std::string> keys;
    if (animations_)
        for (auto& l : animations_->layers) keys.push_back(l.key);
    return keys;
}

std::vector<std::string> View::runningAnimationKeys() const {
    std::vector<std::string> keys;
    if (animations_)
        for (auto& l : animations_->layers)
            if (!l.stopped) keys.push_back(l.key);
    return keys;
}

}  // namespace platform
