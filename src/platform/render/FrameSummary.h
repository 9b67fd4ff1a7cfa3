#pragma once

#include <cstdint>
#include <unordered_map>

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

    // Device bounds of everything view and its subviews draw; empty when
    // they draw nothing (or view was not drawn this frame).
    Rect subtreeBox(const View* view) const;
    bool isEmpty() const { return own_.empty(); }

    struct Entry {
        std::uint64_t hash = 0;
        Rect box;  // device pixels
    };

private:
    friend class SummaryWalker;
    std::unordered_map<const View*, Entry> own_;
    std::unordered_map<const View*, Rect> subtree_;
};

// The smallest rectangle holding both (an empty one counts as nothing).
Rect unionOf(const Rect& a, const Rect& b);
// The common part of a and b; empty when they do not meet.
Rect intersectionOf(const Rect& a, const Rect& b);

}  // namespace platform
