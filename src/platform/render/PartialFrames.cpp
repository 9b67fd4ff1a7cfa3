/*
 * Draws one frame of a window into the renderer's picture, either by advancing the kept summary
 * over its animating subtrees or by laying out and summarising the whole tree, then repaints only
 * the damage, or everything on the first frame.
 */
#include "platform/render/PartialFrames.h"

#include "platform/ui/ViewAnimations.h"
#include "platform/ui/Window.h"

namespace platform {

PartialFrames::PartialFrames(Size points, double scale) : renderer_(points, scale) {}

PartialFrames::Frame PartialFrames::draw(Window& window, bool onlyTimePassed) {
    // The summary and the drawing see the animations at the same instant.
    FrameInstant instant;
    Frame frame;
    const Rect surface(0, 0, renderer_.pixelWidth(), renderer_.pixelHeight());
    // Advancing needs an earlier frame and a summary that says it can advance; otherwise the whole
    // tree is summarised again.
    if (hasFrame_ && onlyTimePassed && summary_.canAdvance()) {
        frame.advanced = true;
        frame.damage = intersectionOf(summary_.advance(), surface);
    } else {
        window.layoutTree();
        FrameSummary summary = FrameSummary::of(window, renderer_.scale());
        // With no earlier summary to compare against, the whole surface counts as damage.
        frame.damage = hasFrame_ ? intersectionOf(FrameSummary::damage(summary_, summary), surface) : surface;
        summary_ = std::move(summary);
    }
    if (!hasFrame_) {
        renderer_.render(window);
        frame.first = true;
    } else if (!frame.damage.isEmpty()) {
        renderer_.render(window, frame.damage, summary_);
    }
    hasFrame_ = true;
    return frame;
}

}  // namespace platform
