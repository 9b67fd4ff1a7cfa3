/*
 * Summarises what a view tree would draw without drawing it. SummaryWalker visits the tree in the
 * renderer's order with a RecordingPainter, which turns every painter call into a 64-bit
 * fingerprint for the current view and grows that view's device-pixel box. The walk fills own_
 * with each drawing view's entry, subtree_ with each subtree's reach, and animated_ with where it
 * met the outermost animating views. damage compares two summaries entry by entry. advance walks
 * only the animated subtrees again, from their saved paint states, and reports the same kind of
 * damage in place.
 */
#include "platform/render/FrameSummary.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

namespace platform {

// An empty rect is treated as absent, so a union can start from a default Rect. Example:
// (0,0,10,10) with (20,5,5,5) gives (0,0,25,15).
Rect unionOf(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect intersectionOf(const Rect& a, const Rect& b) {
    double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rects that only touch count as not meeting: (0,0,10,10) with (10,0,5,5) gives x1 == x0 and
    // so an empty Rect.
    if (x1 <= x0 || y1 <= y0) return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {

// Anti-aliasing reaches about a pixel past a shape's edge; two keep it safe.
constexpr double kEdgePixels = 2;

// Each byte is xored into the running value, which is then multiplied by a fixed 64-bit constant
// with unsigned wraparound. Because of this, the fingerprint depends on the order of the bytes fed
// in.
struct Hasher {
    std::uint64_t value = 1469598103934665603ull;
    void bytes(const void* data, std::size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    // Hashes the integer's in-memory bytes, so the result follows the machine's byte order.
    void integer(std::int64_t v) { bytes(&v, sizeof v); }
    // Positions to a 1/64 point: finer than any pixel the renderer makes.
    void number(double v) { integer(std::isfinite(v) ? std::llround(v * 64) : 0x7ff0); }
    void text(std::string_view s) {
        // The length goes in first, so "ab" then "c" hashes differently from "a" then "bc".
        integer(std::int64_t(s.size()));
        bytes(s.data(), s.size());
    }
    void rect(const Rect& r) {
        number(r.minX());
        number(r.minY());
        number(r.width());
        number(r.height());
    }
    void color(const Color& c) {
        number(c.red);
        number(c.green);
        number(c.blue);
        number(c.alpha);
    }
    void transform(const AffineTransform& t) {
        for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) number(v);
    }
};

// A painter that draws nothing: it fingerprints each call of the view being
// visited and widens that view's box by where the call could put pixels.
class RecordingPainter : public Painter {
public:
    // The root state maps points to device pixels by scale. Its clip is so large it never limits
    // anything, and its clip fingerprint is the hash of no input.
    explicit RecordingPainter(double scale) {
        State initial;
        initial.ctm = AffineTransform::scale(scale, scale);
        initial.clip = Rect(-1e9, -1e9, 2e9, 2e9);
        initial.clipHash = Hasher().value;
        states_.reserve(64);
        states_.push_back(initial);
    }
    // Picks the walk up where it met a view before.
    explicit RecordingPainter(const FrameSummary::PaintState& at) {
        // Restarts from a saved PaintState, so an animated subtree meets the same transform, clip,
        // alpha and clip fingerprint as it did in the full walk.
        states_.reserve(64);
        states_.push_back(at);
    }
    const FrameSummary::PaintState& state() const { return states_.back(); }

    // The view whose own drawing the next calls belong to.
    void begin(FrameSummary::Entry* entry) { entry_ = entry; }
    Rect clipBox() const { return states_.back().clip; }

    // save and restore keep a stack of PaintState. restore never pops the bottom entry, so an
    // extra restore leaves the root state in place.
    void save() override { states_.push_back(states_.back()); }
    void restore() override {
        if (states_.size() > 1) states_.pop_back();
    }
    void translate(double x, double y) override {
        // The translation is placed before the existing ctm, so the offset is taken in the current
        // local space.
        states_.back().ctm = AffineTransform::translation(x, y).concat(states_.back().ctm);
    }
    void concat(const AffineTransform& t) override { states_.back().ctm = t.concat(states_.back().ctm); }
    void clipRect(Rect rect, double cornerRadius) override {
        auto& s = states_.back();
        // The clip box tracks only the rectangle and ignores cornerRadius. The clip fingerprint
        // does include the radius and the transform, so changing either changes the hash of every
        // later call under this clip.
        s.clip = intersectionOf(s.clip, deviceBox(rect, 0));
        Hasher clipHash;
        clipHash.value = s.clipHash;
        clipHash.integer(7);
        clipHash.rect(rect);
        clipHash.number(cornerRadius);
        clipHash.transform(s.ctm);
        s.clipHash = clipHash.value;
    }
    // Opacities multiply along the walk after being clamped to 0..1: a 0.5 view inside a 0.5 view
    // records 0.25.
    void multiplyAlpha(double alpha) override { states_.back().alpha *= std::clamp(alpha, 0.0, 1.0); }

    void fillRect(Rect rect, Color color, double cornerRadius) override {
        // Transparent or empty fills touch neither the hash nor the box, since they put no pixels
        // down.
        if (color.alpha <= 0 || rect.isEmpty()) return;
        // The distinct kinds 1 to 8 keep calls of different kinds but equal arguments apart in the
        // fingerprint.
        Hasher h = op(1);
        h.rect(rect);
        h.color(color);
        h.number(cornerRadius);
        record(h, rect, 0);
    }
    void strokeRect(Rect rect, Color color, double lineWidth, double cornerRadius) override {
        if (color.alpha <= 0 || lineWidth <= 0) return;
        Hasher h = op(2);
        h.rect(rect);
        h.color(color);
        h.number(lineWidth);
        h.number(cornerRadius);
        // A stroke straddles the rectangle's edge, so the box grows by half the line width.
        record(h, rect, lineWidth / 2);
    }
    void fillEllipse(Rect rect, Color color) override {
        if (color.alpha <= 0 || rect.isEmpty()) return;
        Hasher h = op(3);
        h.rect(rect);
        h.color(color);
        record(h, rect, 0);
    }
    void strokeEllipse(Rect rect, Color color, double lineWidth) override {
        if (color.alpha <= 0 || lineWidth <= 0) return;
        Hasher h = op(4);
        h.rect(rect);
        h.color(color);
        h.number(lineWidth);
        record(h, rect, lineWidth / 2);
    }
    void drawLine(Point from, Point to, Color color, double lineWidth) override {
        if (color.alpha <= 0 || lineWidth <= 0) return;
        Hasher h = op(5);
        h.number(from.x);
        h.number(from.y);
        h.number(to.x);
        h.number(to.y);
        h.color(color);
        h.number(lineWidth);
        // Example: a 1-point line from (0,5) to (10,5) spans (0,5,10,0). record widens that flat
        // span by 0.01 and outsets it by 1 point, then deviceBox maps it and adds its edge pixels.
        Rect span(std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x), std::abs(to.y - from.y));
        record(h, span, lineWidth / 2 + 0.5, true);
    }
    void drawText(const std::string& utf8, Rect rect, const Font& font, Color color, TextAlignment alignment,
                  int maxLines) override {
        if (utf8.empty() || color.alpha <= 0 || rect.width() <= 0) return;
        Hasher h = op(6);
        h.text(utf8);
        h.rect(rect);
        h.number(font.size);
        h.integer(font.bold);
        h.color(color);
        h.integer(int(alignment));
        h.integer(maxLines);
        // Lines run below a short rectangle; glyphs overhang a little.
        const double line = font.size * 1.6;
        double lines = maxLines > 0 ? maxLines : (rect.height() > 0 ? std::ceil(rect.height() / line) + 1 : 200);
        double height = std::max(rect.height(), lines * line);
        record(h, Rect(rect.minX(), rect.minY() - 2, rect.width(), height + 4), font.size * 0.25);
    }
    void drawImage(const Image& image, Rect rect) override {
        if (rect.isEmpty()) return;
        Hasher h = op(7);
        // The Image object's address joins the hash, so two distinct objects with equal names and
        // sizes fingerprint apart, and swapping the object counts as a change.
        auto address = reinterpret_cast<std::uintptr_t>(&image);
        h.bytes(&address, sizeof address);
        h.text(image.name());
        h.integer(std::int64_t(image.encoded().size()));
        // Pixels decoded on a worker since the last frame draw the picture
        // where its placeholder was.
        h.integer(int(decodeState(image)));
        // Solid images also hash their colour, so a colour change on the same object is caught.
        if (image.isSolid()) h.color(image.solidColor());
        h.rect(rect);
        record(h, rect, 0);
    }
    void drawImageTiled(const Image& image, Rect area, Rect tile) override {
        if (area.isEmpty() || tile.isEmpty()) return;
        Hasher h = op(8);
        auto address = reinterpret_cast<std::uintptr_t>(&image);
        h.bytes(&address, sizeof address);
        h.text(image.name());
        h.integer(std::int64_t(image.encoded().size()));
        h.integer(int(decodeState(image)));
        if (image.isSolid()) h.color(image.solidColor());
        h.rect(area);
        h.rect(tile);
        // Only the tiled area bounds the pixels; the tile size changes the hash but not the box.
        record(h, area, 0);
    }

private:
    using State = FrameSummary::PaintState;

    // The fingerprint of one call starts with its kind and what it meets.
    Hasher op(int kind) const {
        // Every call's fingerprint includes the transform, alpha and clip fingerprint it meets, so
        // moving or fading a view changes its hash even when its own calls are unchanged.
        const auto& s = states_.back();
        Hasher h;
        h.integer(kind);
        h.transform(s.ctm);
        h.number(s.alpha);
        h.integer(std::int64_t(s.clipHash));
        return h;
    }

    // All four corners are mapped, because a rotation or skew can put any corner at an extreme;
    // the result is then padded by kEdgePixels on each side. Example: at scale 2, rect (0,0,10,10)
    // with no outset becomes (-2,-2,24,24).
    Rect deviceBox(Rect r, double outsetPoints) const {
        const auto& m = states_.back().ctm;
        r = r.insetBy(-outsetPoints, -outsetPoints);
        Point corners[] = {m.apply(r.origin), m.apply({r.maxX(), r.minY()}), m.apply({r.minX(), r.maxY()}),
                           m.apply({r.maxX(), r.maxY()})};
        double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (const auto& c : corners) {
            x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
            y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
        }
        return Rect(x0 - kEdgePixels, y0 - kEdgePixels, x1 - x0 + 2 * kEdgePixels, y1 - y0 + 2 * kEdgePixels);
    }

    void record(const Hasher& h, Rect local, double outsetPoints, bool allowFlat = false) {
        // Calls made while no entry is set are dropped. drawContent clears the entry while the
        // children are walked, so their drawing is not charged to the parent.
        if (!entry_) return;
        if (allowFlat) {
            // A straight line has no area of its own; its width gives it one.
            local = local.insetBy(-0.01, -0.01);
        }
        Rect box = intersectionOf(deviceBox(local, outsetPoints), states_.back().clip);
        if (box.isEmpty()) return;  // clipped away entirely: draws nothing
        Hasher combined;
        // Each call is chained onto the view's running hash in order, so swapping two calls
        // changes the result.
        combined.integer(std::int64_t(entry_->hash));
        combined.integer(std::int64_t(h.value));
        entry_->hash = combined.value;
        entry_->box = unionOf(entry_->box, box);
    }

    std::vector<State> states_;
    FrameSummary::Entry* entry_ = nullptr;
};

}  // namespace

// Visits the tree in the renderer's order, with the renderer's skipping,
// placing and clipping, and files each view's fingerprint and boxes.
class SummaryWalker {
public:
    SummaryWalker(FrameSummary& out, double scale) : out_(out), painter_(scale) {}
    // again_ keeps a re-walked subtree's views from being noted as animated a second time.
    SummaryWalker(FrameSummary& out, const FrameSummary::PaintState& at) : out_(out), painter_(at), again_(true) {}

    // The root is shifted only by its bounds origin, never placed by its frame or clipped. The
    // root never passes through view(), so it is not noted in animated_; if it animates, advance
    // could not refresh it, and canAdvance answers false.
    void root(const View& root) {
        auto p = root.presentation();
        painter_.save();
        painter_.translate(-p.boundsOrigin.x, -p.boundsOrigin.y);
        if (root.hasAnimations()) out_.advanceable_ = false;
        if (!root.isHidden()) {
            painter_.multiplyAlpha(p.alpha);
            // The root is drawn at index 0 with no parent, and these values seed its place
            // fingerprint.
            drawContent(root, 0, nullptr);
        }
        painter_.restore();
    }

    Rect view(const View& view, std::size_t index, const View* parent) {
        if (view.isHidden()) return Rect();
        // Only a view's running animations change what it draws while the
        // tree stands still; the outermost of them is noted to walk again.
        const bool outermost = !again_ && animatedDepth_ == 0 && view.hasAnimations();
        // The state is captured before this view's own save and placement, so the re-walk in
        // advance applies that placement again. The note comes before the alpha test, so a view
        // that its animation has faded out entirely is still walked again.
        if (outermost)
            out_.animated_.push_back({view.weak_from_this(), parent, index, painter_.state()});
        // The guard undoes the increment on every return, including the early one for low alpha.
        // This keeps views below an animated one from being noted as outermost, and leaves the
        // depth balanced afterwards.
        struct Depth {
            int& depth;
            bool counts;
            ~Depth() { depth -= counts; }
        } depth{animatedDepth_, outermost};
        animatedDepth_ += outermost;
        View::Presentation p = view.presentation();
        if (p.alpha < 0.01) return Rect();
        double w = p.frame.width(), h = p.frame.height();
        painter_.save();
        // Without a transform, the view is placed at its frame origin less its bounds origin; with
        // one, the transform is applied about the frame's centre. Example: frame (10,20,40,30)
        // becomes translate(30,35), then the transform, then translate(-20 - bx, -15 - by).
        if (p.transform.isIdentity()) {
            painter_.translate(p.frame.minX() - p.boundsOrigin.x, p.frame.minY() - p.boundsOrigin.y);
        } else {
            painter_.translate(p.frame.midX(), p.frame.midY());
            painter_.concat(p.transform);
            painter_.translate(-w / 2 - p.boundsOrigin.x, -h / 2 - p.boundsOrigin.y);
        }
        if (p.alpha < 1) painter_.multiplyAlpha(p.alpha);
        if (view.needsClip()) painter_.clipRect(Rect(p.boundsOrigin.x, p.boundsOrigin.y, w, h), view.cornerRadius());
        Rect box = drawContent(view, index, parent);
        painter_.restore();
        return box;
    }

    // Drawing follows the renderer's order: the view's own drawing, then its subviews, then its
    // border. Both of the view's own passes feed one entry, while the children's calls go to their
    // own entries.
    Rect drawContent(const View& v, std::size_t index, const View* parent) {
        FrameSummary::Entry entry;
        // Where a view sits among its siblings decides what covers what.
        Hasher place;
        // Because the parent's address and the index seed the hash, the same drawing under another
        // parent or at another position counts as changed.
        auto parentAddress = reinterpret_cast<std::uintptr_t>(parent);
        place.bytes(&parentAddress, sizeof parentAddress);
        place.integer(std::int64_t(index));
        entry.hash = place.value;
        painter_.begin(&entry);
        v.draw(painter_);
        painter_.begin(nullptr);
        Rect subtree;
        const auto& children = v.subviews();
        for (std::size_t i = 0; i < children.size(); ++i) subtree = unionOf(subtree, view(*children[i], i, &v));
        painter_.begin(&entry);
        v.drawBorder(painter_);
        painter_.begin(nullptr);
        // A view that draws nothing gets no own_ entry, though subtree_ still records a box when
        // any descendant draws.
        if (!entry.box.isEmpty()) out_.own_[&v] = entry;
        subtree = unionOf(subtree, entry.box);
        if (!subtree.isEmpty()) out_.subtree_[&v] = subtree;
        return subtree;
    }

    FrameSummary& out_;
    RecordingPainter painter_;
    bool again_ = false;  // summarising a subtree again: its views are noted already
    int animatedDepth_ = 0;
};

FrameSummary FrameSummary::of(const View& root, double scale) {
    FrameSummary summary;
    summary.scale_ = scale;
    SummaryWalker(summary, scale).root(root);
    return summary;
}

namespace {

// Gathers the view and all its descendants in pre-order, hidden ones included, so advance can also
// compare the entries of views that the re-walk now skips.
void collectSubtree(const View& view, std::vector<const View*>& out) {
    out.push_back(&view);
    for (const auto& child : view.subviews()) collectSubtree(*child, out);
}

}  // namespace

void FrameSummary::forEachAnimated(const std::function<void(const View&)>& visit) const {
    // Views already destroyed are skipped through the weak pointer.
    for (const auto& animated : animated_)
        if (auto view = animated.view.lock()) visit(*view);
}

// For each animated view still alive, sets aside the own_ entries of its whole subtree, walks it
// again from the saved state, and compares view by view. A view that starts drawing damages its
// new box, one that stops damages its old box, and one whose hash or box changed damages both.
Rect FrameSummary::advance() {
    Rect damaged;
    std::vector<const View*> views;
    std::vector<std::optional<Entry>> before;
    for (const auto& animated : animated_) {
        auto view = animated.view.lock();
        if (!view) continue;
        views.clear();
        collectSubtree(*view, views);
        // The old entries are kept aside and their places left empty, so
        // the walk refills them rather than the map making them anew.
        before.assign(views.size(), std::nullopt);
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (auto found = own_.find(views[i]); found != own_.end()) {
                before[i] = found->second;
                found->second = Entry{};
            }
        }
        SummaryWalker(*this, animated.state).view(*view, animated.index, animated.parent);
        for (std::size_t i = 0; i < views.size(); ++i) {
            auto now = own_.find(views[i]);
            const bool draws = now != own_.end() && !now->second.box.isEmpty();
            // Entries left blank because the view no longer draws are erased, so own_ again holds
            // only drawing views, as of() leaves it.
            if (now != own_.end() && !draws) own_.erase(now);
            if (!before[i]) {
                if (draws) damaged = unionOf(damaged, now->second.box);
            } else if (!draws) {
                damaged = unionOf(damaged, before[i]->box);
            } else if (now->second.hash != before[i]->hash || !(now->second.box == before[i]->box)) {
                damaged = unionOf(damaged, unionOf(before[i]->box, now->second.box));
            }
        }
        // The boxes around it only grow: a partial frame must not skip an
        // ancestor whose subtree now reaches further.
        Rect reach = subtreeBox(view.get());
        if (reach.isEmpty()) continue;
        for (auto up = view->superview(); up; up = up->superview()) {
            // operator[] creates an empty box for an ancestor missing from subtree_, and that box
            // then becomes the reach.
            Rect& box = subtree_[up.get()];
            box = unionOf(box, reach);
        }
    }
    if (damaged.isEmpty()) return damaged;
    // Rounded outward to whole pixels: (3.2,4.7,10,1) becomes (3,4,11,2).
    double x0 = std::floor(damaged.minX()), y0 = std::floor(damaged.minY());
    double x1 = std::ceil(damaged.maxX()), y1 = std::ceil(damaged.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Example: a view whose hash stays the same but whose box moves from (0,0,10,10) to (5,0,10,10)
// still damages (0,0,15,10), covering both the old and the new place.
Rect FrameSummary::damage(const FrameSummary& before, const FrameSummary& after) {
    Rect damaged;
    for (const auto& [view, entry] : after.own_) {
        auto old = before.own_.find(view);
        if (old == before.own_.end()) {
            damaged = unionOf(damaged, entry.box);
        } else if (old->second.hash != entry.hash || !(old->second.box == entry.box)) {
            damaged = unionOf(damaged, unionOf(old->second.box, entry.box));
        }
    }
    for (const auto& [view, entry] : before.own_)
        if (!after.own_.count(view)) damaged = unionOf(damaged, entry.box);
    if (damaged.isEmpty()) return damaged;
    double x0 = std::floor(damaged.minX()), y0 = std::floor(damaged.minY());
    double x1 = std::ceil(damaged.maxX()), y1 = std::ceil(damaged.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// A view that was not walked, or whose subtree drew nothing, gives an empty Rect.
Rect FrameSummary::subtreeBox(const View* view) const {
    auto found = subtree_.find(view);
    return found == subtree_.end() ? Rect() : found->second;
}

}  // namespace platform
