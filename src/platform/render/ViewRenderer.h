#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class CairoPainter;
class FrameSummary;

// Draws a view tree into a Cairo image surface at the screen's scale (640 x
// 1136 pixels for the 320 x 568-point screen): each view's presentation
// (with running animations), hidden and transparent views skipped, then
// position, transform, alpha and clipping applied, the view's own drawing,
// its subviews back to front, its border on top. The surface, context and
// painter are made once and reused for every frame.
class ViewRenderer {
public:
    explicit ViewRenderer(Size points, double scale = 2);
    ~ViewRenderer();
    ViewRenderer(const ViewRenderer&) = delete;
    ViewRenderer& operator=(const ViewRenderer&) = delete;

    // Clears to black (what shows where no view draws), lays the tree out
    // when it is a window, and draws root at the origin.
    void render(View& root);
    // Repaints only damage (device pixels, whole) of what render(root) would
    // draw, skipping subtrees that summary (of this very frame) places
    // elsewhere. Everything outside damage keeps the previous frame.
    void render(View& root, Rect damage, const FrameSummary& summary);
    bool writePng(const std::filesystem::path& path) const;
    // Un-premultiplied colour of one pixel (pixel coordinates).
    Color pixel(int x, int y) const;

    Size points() const { return points_; }
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_; }

private:
    void drawView(const View& view);
    void drawRoot(View& root);

    // While a partial frame is drawn: what it repaints and where things lie.
    const FrameSummary* summary_ = nullptr;
    Rect damage_;

    Size points_;
    double scale_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::unique_ptr<CairoPainter> painter_;
};

// Snapshots of a window through a ViewRenderer of the window's size.
class CairoSnapshotWriter : public SnapshotWriter {
public:
    bool writePng(Window& window, const std::filesystem::path& path) override;

private:
    std::unique_ptr<ViewRenderer> renderer_;
};

// True while any view in the tree has a running animation (a window then
// needs drawing every frame).
bool treeIsAnimating(const View& root);

// How a tree's running animations want to be drawn. Ambient: only
// animations that repeat forever run (a pulse, a spin, a shimmer), which are
// decoration rather than an answer to the user and look smooth at a gentler
// frame rate. Full: any other animation runs (a transition, a slide).
enum class AnimationPace { None, Ambient, Full };
AnimationPace animationPace(const View& root);

}  // namespace platform
