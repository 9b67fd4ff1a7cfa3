#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {

// What one frame of a view tree would draw, without drawing it: for each
// view that draws, a fingerprint of its own drawing (every painter call with
// its arguments, under the transform, clip and opacity it meets) and where
// on the surface that drawing can land. Two summaries of the same tree tell
// which part of the surface changed, so a window repaints only that part, or
// nothing when the tree looks as it did. Walks the tree exactly as the
// renderer draws it; boxes are in device pixels and generous (anti-aliased
// edges, text that runs past its rectangle).
class FrameSummary {
public:
    // Summarises root as ViewRenderer draws it at this scale (root laid out already).
    static FrameSummary of(const View& root, double scale);

    // The device-pixel rectangle (whole pixels) that differs between two
    // frames; empty when they draw the same.
    static Rect damage(const FrameSummary& before, const FrameSummary& after);

    // Brings this summary up to date for a tree that has not changed since
    // it was made except by the passing of time: only running animations
    // then move what is drawn, so only the subtrees of the views that had
    // them are summarised again, from where the walk met them. Answers what
    // damage() would answer between the old and the new summary. Wrong
    // after any other change to the tree: that needs of() again.
    Rect advance();
    // Whether advance() can bring this summary up to date (false when the
    // root itself animates).
    bool canAdvance() const { return advanceable_; }
    // Each view that advance() summarises again, while it is there: the
    // only ones whose running animations can move anything.
    void forEachAnimated(const std::function<void(const View&)>& visit) const;

    // Device bounds of everything view and its subviews draw; empty when
    // they draw nothing (or view was not drawn this frame).
    Rect subtreeBox(const View* view) const;
    bool isEmpty() const { return own_.empty(); }

    struct Entry {
        std::uint64_t hash = 0;
        Rect box;  // device pixels
    };

    // What the walk carries down to a view: the device transform and clip,
    // the opacity and a fingerprint of the clipping on the way.
    struct PaintState {
        AffineTransform ctm;
        Rect clip;
        double alpha = 1;
        std::uint64_t clipHash = 0;
    };

private:
    friend class SummaryWalker;
    // A view met with running animations (none of its ancestors had any):
    // where the walk met it, to summarise its subtree again from there.
    struct Animated {
        std::weak_ptr<const View> view;
        const View* parent = nullptr;
        std::size_t index = 0;
        PaintState state;
    };
    double scale_ = 1;
    bool advanceable_ = true;
    std::vector<Animated> animated_;
    std::unordered_map<const View*, Entry> own_;
    std::unordered_map<const View*, Rect> subtree_;
};

// The smallest rectangle holding both (an empty one counts as nothing).
Rect unionOf(const Rect& a, const Rect& b);
// The common part of a and b; empty when they do not meet.
Rect intersectionOf(const Rect& a, const Rect& b);

}  // namespace platform
