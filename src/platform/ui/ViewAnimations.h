#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class Animation;

// The animations attached to one view (internal to the view tree): the
// property animations of animate() blocks and the layer animations added
// by key. A view makes this only when it is first animated.
struct ViewAnimations {
    enum Property { Frame, BoundsOrigin, Alpha, Transform, Background, PropertyCount };
    using Values = std::array<double, 6>;

    // What one animate() block's completion learns: whether every change it
    // animated reached its end. A newer animation of the same property (or a
    // change made outside any animation) cuts a running one short.
    struct Outcome {
        bool finished = true;
    };

    struct PropertyAnimation {
        int property;
        double start;  // clock seconds
        double duration;
        AnimationCurve curve;
        Values from, to;
        std::shared_ptr<Outcome> outcome;  // the block it came from
    };
    struct LayerEntry {
        std::string key;
        std::shared_ptr<Animation> animation;
        double addedAt;
        std::uint64_t timer;  // 0: none (runs forever, or has ended)
        bool stopped = false;
    };

    std::vector<PropertyAnimation> properties;
    std::vector<LayerEntry> layers;

    // Seconds on the main run loop's clock (the frame's instant while a
    // FrameInstant lives on this thread).
    static double now();
    // The running animate() block's settings, or nullptr outside one (or
    // inside performWithoutAnimation).
    struct Transaction {
        double duration;
        double delay;
        AnimationCurve curve;
        bool disabled;
        std::shared_ptr<Outcome> outcome;
    };
    static const Transaction* current();
    static void push(Transaction t);
    static void pop();

    static Values read(const View& view, int property);
    static void write(View::Presentation& p, int property, const Values& v);
    static Values readPresented(const View::Presentation& p, int property);

    // Applies the animations to the model values at time t.
    void apply(View::Presentation& p, double t) const;
    void dropFinishedProperties(double t);
    bool running(double t) const;
};

// One instant for all a frame looks at: while one lives on a thread, the
// animations that thread asks about stand where they stood when it was made.
// A frame summarises the tree and then draws it; on a running clock (a busy
// machine stretching the gap) the two would otherwise see animations at two
// different places, and the summary's damage would miss what the drawing put
// outside it. Nested ones keep the outermost instant.
class FrameInstant {
public:
    FrameInstant();
    ~FrameInstant();
    FrameInstant(const FrameInstant&) = delete;
    FrameInstant& operator=(const FrameInstant&) = delete;

private:
    bool outermost_;
};

}  // namespace platform
