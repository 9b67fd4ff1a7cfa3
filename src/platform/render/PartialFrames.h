#pragma once

#include "platform/render/FrameSummary.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Geometry.h"

namespace platform {

class Window;

// Keeps a window's picture up to date frame by frame, repainting only what
// changed: each frame summarises the tree (all of it, or only the subtrees
// that animate when nothing but time passed since the last frame), repaints
// the part of the picture the summaries say differs, and keeps the summary
// for the next. The first frame draws everything.
class PartialFrames {
public:
    PartialFrames(Size points, double scale);

    struct Frame {
        Rect damage;            // device pixels repainted (empty: nothing changed)
        bool first = false;     // the whole picture was drawn
        bool advanced = false;  // only the animating subtrees were looked at
    };
    // One frame of window. onlyTimePassed: nothing ran and nothing came in
    // since the last frame, so only running animations can have moved.
    Frame draw(Window& window, bool onlyTimePassed);

    bool hasFrame() const { return hasFrame_; }
    const FrameSummary& summary() const { return summary_; }
    const ViewRenderer& renderer() const { return renderer_; }
    ViewRenderer& renderer() { return renderer_; }

private:
    ViewRenderer renderer_;
    FrameSummary summary_;
    bool hasFrame_ = false;
};

}  // namespace platform
