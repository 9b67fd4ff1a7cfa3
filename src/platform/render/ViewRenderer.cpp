/*
 * Draws a view tree into an ARGB32 Cairo image surface sized from points times scale, either whole
 * or only inside a damaged rectangle. Both render() overloads clear to opaque black, scale the
 * context from device pixels to points and hand over to drawRoot(), which recurses through
 * drawView(). summary_ and damage_ are set only for the length of a partial render, and drawView()
 * reads them to skip subtrees outside the damage. The file also writes the surface as a PNG, reads
 * single pixels, snapshots windows and tells how a tree is animating.
 */
#include "platform/render/ViewRenderer.h"

#include <cairo.h>

#include <cmath>

#include "platform/render/CairoPainter.h"
#include "platform/render/FrameSummary.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FontCacheLock.h"
#include "platform/ui/Window.h"

namespace platform {

// The pixel size is rounded from points times scale: 320 x 568 points at scale 2 gives 640 x 1136.
// The members are made in their declared order, surface before context before painter, since each
// is built on the one before.
ViewRenderer::ViewRenderer(Size points, double scale)
    : points_(points),
      scale_(scale),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::lround(points.width * scale)),
                                          int(std::lround(points.height * scale)))),
      cr_(cairo_create(surface_)),
      painter_(std::make_unique<CairoPainter>(cr_)) {}

ViewRenderer::~ViewRenderer() {
    // The context holds the last font it drew with.
    textlayout::FontCacheLock fonts;
    // The painter was made on cr_, so it goes first, then the context, then the surface the
    // context draws into.
    painter_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

int ViewRenderer::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int ViewRenderer::pixelHeight() const { return cairo_image_surface_get_height(surface_); }

void ViewRenderer::render(View& root) {
    // Once for the frame: a page laid out meanwhile waits for the frame, not
    // the frame for it at every text.
    textlayout::FontCacheLock fonts;
    // Only a Window is laid out here; the partial render below does no layout, since its summary
    // already describes this frame.
    if (auto* window = dynamic_cast<Window*>(&root)) window->layoutTree();
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    // SOURCE replaces every pixel, alpha included, with opaque black; OVER is then restored so
    // views blend.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    // Scaling comes after the clear, so the clear covers the surface in device pixels while views
    // draw in points.
    cairo_scale(cr_, scale_, scale_);
    drawRoot(root);
    cairo_surface_flush(surface_);
}

void ViewRenderer::render(View& root, Rect damage, const FrameSummary& summary) {
    textlayout::FontCacheLock fonts;
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    // The clip is set before the scale, so damage stays in device pixels: (10, 20, 30, 40) covers
    // points (5, 10, 15, 20) at scale 2.
    cairo_rectangle(cr_, damage.minX(), damage.minY(), damage.width(), damage.height());
    cairo_clip(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_scale(cr_, scale_, scale_);
    summary_ = &summary;
    damage_ = damage;
    drawRoot(root);
    // Cleared afterwards so a later full render skips nothing.
    summary_ = nullptr;
    cairo_reset_clip(cr_);
    cairo_surface_flush(surface_);
}

void ViewRenderer::drawRoot(View& root) {
    // The root sits at the origin whatever its frame says.
    auto p = root.presentation();
    painter_->save();
    // Only the bounds origin moves the root; its frame's position is ignored.
    painter_->translate(-p.boundsOrigin.x, -p.boundsOrigin.y);
    if (!root.isHidden()) {
        painter_->multiplyAlpha(p.alpha);
        root.draw(*painter_);
        for (auto& child : root.subviews()) drawView(*child);
        root.drawBorder(*painter_);
    }
    painter_->restore();
}

void ViewRenderer::drawView(const View& view) {
    if (view.isHidden()) return;
    // A partial frame leaves out what lies wholly outside the repainted part.
    if (summary_ && !summary_->subtreeBox(&view).intersects(damage_)) return;
    View::Presentation p = view.presentation();
    // A nearly transparent view is skipped together with all its subviews.
    if (p.alpha < 0.01) return;
    double w = p.frame.width(), h = p.frame.height();
    painter_->save();
    if (p.transform.isIdentity()) {
        painter_->translate(p.frame.minX() - p.boundsOrigin.x, p.frame.minY() - p.boundsOrigin.y);
    } else {
        // Transforms turn about the frame's centre: a frame at (10, 10) sized 100 x 50 moves to
        // (60, 35), is transformed, then moves back by (50, 25) plus the bounds origin.
        painter_->translate(p.frame.midX(), p.frame.midY());
        painter_->concat(p.transform);
        painter_->translate(-w / 2 - p.boundsOrigin.x, -h / 2 - p.boundsOrigin.y);
    }
    if (p.alpha < 1) painter_->multiplyAlpha(p.alpha);
    // The clip is applied after the transform, so it turns with the view and is given in the
    // view's bounds coordinates.
    if (view.needsClip()) painter_->clipRect(Rect(p.boundsOrigin.x, p.boundsOrigin.y, w, h), view.cornerRadius());
    view.draw(*painter_);
    for (auto& child : view.subviews()) drawView(*child);
    view.drawBorder(*painter_);
    painter_->restore();
}

bool ViewRenderer::writePng(const std::filesystem::path& path) const {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // Written next to the target and renamed, so a reader never sees half a picture.
    auto partial = path;
    partial += ".partial";
    if (cairo_surface_write_to_png(surface_, partial.c_str()) != CAIRO_STATUS_SUCCESS) return false;
    std::filesystem::rename(partial, path, ec);
    return !ec;
}

Color ViewRenderer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    uint32_t v = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride)[x];
    double a = ((v >> 24) & 0xff) / 255.0;
    // Cairo stores premultiplied colour, with alpha in the high byte of a native 32-bit word.
    // Dividing by alpha undoes that: for alpha 128 and red 64, red is 64 / 255 / 0.502, about 0.5.
    // min() clamps rounding above 1.
    auto channel = [a](uint32_t c) { return a > 0 ? std::min(1.0, c / 255.0 / a) : 0.0; };
    return {channel((v >> 16) & 0xff), channel((v >> 8) & 0xff), channel(v & 0xff), a};
}

bool CairoSnapshotWriter::writePng(Window& window, const std::filesystem::path& path) {
    Size size = window.bounds().size;
    // The renderer is made again only when the window's size changes; its scale is always 2.
    if (!renderer_ || !(renderer_->points() == size)) renderer_ = std::make_unique<ViewRenderer>(size, 2);
    renderer_->render(window);
    return renderer_->writePng(path);
}

bool treeIsAnimating(const View& root) {
    // The root's own animations count even when it is hidden; hidden subviews are skipped with
    // their subtrees.
    if (root.hasAnimations()) return true;
    for (auto& child : root.subviews())
        if (!child->isHidden() && treeIsAnimating(*child)) return true;
    return false;
}

AnimationPace animationPace(const View& root) {
    AnimationPace pace = AnimationPace::None;
    if (root.hasAnimations()) {
        pace = AnimationPace::Ambient;
        for (const auto& key : root.runningAnimationKeys())
            if (auto animation = root.animationForKey(key); animation && std::isfinite(animation->repeatCount))
                return AnimationPace::Full;
    }
    for (auto& child : root.subviews()) {
        if (child->isHidden()) continue;
        AnimationPace sub = animationPace(*child);
        if (sub == AnimationPace::Full) return sub;
        // An Ambient subtree is remembered, but the search goes on in case a later subtree is
        // Full.
        if (sub == AnimationPace::Ambient) pace = sub;
    }
    return pace;
}

}  // namespace platform
