/*
 * Implements the retained view tree. Geometry setters record animatable changes, and a size change
 * redistributes each child's frame by its autoresizing mask. Insertion and removal keep subviews_
 * strong and superview_ weak, holding a local strong pointer across each step so a view outlives
 * its detachment, and they notify window moves and drop focus. Layout runs top down from two dirty
 * flags, one on the view and one marking a dirty subtree. Points convert through each ancestor's
 * transform up to the tree's root, and hit testing walks children front to back. The file also
 * handles recogniser ownership, first-responder handoff with the window, and background and border
 * drawing.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <typeinfo>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Painter.h"
#include "platform/ui/ViewAnimations.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Shares out a change in the superview's length among the flexible parts of
// a child's span (margin before, length, margin after) in proportion to
// their sizes, the way the phone platform does.
void flex(double delta, double& before, double& length, double& after, bool fBefore, bool fLength, bool fAfter) {
    // Example: a child has a left margin of 10, width 100 and right margin 20, and its width and
    // right margin are flexible. If the superview grows by 30, total is 120, so the width gains
    // 30*100/120 = 25 and the right margin gains 5; the left margin stays 10.
    double total = (fBefore ? before : 0) + (fLength ? length : 0) + (fAfter ? after : 0);
    int count = int(fBefore) + int(fLength) + int(fAfter);
    // With no flexible part, the span is left unchanged and the size change is absorbed elsewhere.
    if (count == 0) return;
    // When every flexible part is zero, the change is split evenly among them, so zero-sized parts
    // can still grow.
    auto share = [&](bool f, double v) { return !f ? 0.0 : total > 0 ? delta * v / total : delta / count; };
    double dBefore = share(fBefore, before), dLength = share(fLength, length), dAfter = share(fAfter, after);
    before += dBefore;
    length += dLength;
    after += dAfter;
}

}  // namespace

View::View(Rect frame) : frame_(frame) {}

View::~View() = default;

// --- geometry ----------------------------------------------------------------

void View::setFrame(Rect frame) {
    // Setting an equal frame returns before anything is recorded or laid out.
    if (frame == frame_) return;
    // This is called while frame_ still holds the old value.
    recordAnimatedChange(ViewAnimations::Frame);
    Size old = frame_.size;
    frame_ = frame;
    // A pure move neither resizes subviews nor asks for layout.
    if (!(old == frame.size)) {
        resizeSubviews(old);
        setNeedsLayout();
    }
}

void View::setBounds(Rect bounds) {
    if (!(bounds.origin == boundsOrigin_)) {
        recordAnimatedChange(ViewAnimations::BoundsOrigin);
        boundsOrigin_ = bounds.origin;
    }
    // Example: with frame (0,0,100,100), setting a bounds size of 60x40 keeps the centre (50,50)
    // and gives the frame (20,30,60,40).
    if (!(bounds.size == frame_.size)) {
        Point c = center();
        setFrame(Rect(c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()));
    }
}

void View::setCenter(Point c) {
    setFrame(Rect(c.x - frame_.width() / 2, c.y - frame_.height() / 2, frame_.width(), frame_.height()));
}

void View::setTransform(const AffineTransform& transform) {
    if (transform == transform_) return;
    recordAnimatedChange(ViewAnimations::Transform);
    transform_ = transform;
}

void View::setAlpha(double alpha) {
    // The value is clamped before the comparison, so setting 1.5 on an opaque view does nothing.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    recordAnimatedChange(ViewAnimations::Alpha);
    alpha_ = alpha;
}

void View::setBackgroundColor(Color c) {
    if (c == backgroundColor_) return;
    recordAnimatedChange(ViewAnimations::Background);
    backgroundColor_ = c;
}

void View::resizeSubviews(Size old) {
    // When this is off, children's frames stay fixed whatever the parent's size.
    if (!autoresizesSubviews_) return;
    double dw = frame_.width() - old.width, dh = frame_.height() - old.height;
    // A copy is iterated because each child's setFrame recurses into its own subviews and may mark
    // layout up the tree.
    for (auto& child : std::vector<std::shared_ptr<View>>(subviews_)) {
        auto m = child->autoresizingMask_;
        if (m == Autoresizing::None) continue;
        Rect f = child->frame_;
        // The margins are measured against the old size, and the right and bottom margins are
        // discarded once flex has moved the left and top.
        double left = f.minX(), width = f.width(), right = old.width - f.maxX();
        double top = f.minY(), height = f.height(), bottom = old.height - f.maxY();
        flex(dw, left, width, right, hasFlag(m, Autoresizing::FlexibleLeftMargin),
             hasFlag(m, Autoresizing::FlexibleWidth), hasFlag(m, Autoresizing::FlexibleRightMargin));
        flex(dh, top, height, bottom, hasFlag(m, Autoresizing::FlexibleTopMargin),
             hasFlag(m, Autoresizing::FlexibleHeight), hasFlag(m, Autoresizing::FlexibleBottomMargin));
        // A shrinking width or height is clamped at zero, but positions are not clamped.
        child->setFrame(Rect(left, top, std::max(0.0, width), std::max(0.0, height)));
    }
}

// --- the tree ----------------------------------------------------------------

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    // Null, this view itself and any of this view's ancestors are refused, since adding an
    // ancestor would create a cycle.
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    auto keep = view;  // removing it from its old parent must not destroy it
    // An existing child is only reordered: no hooks, layout request or window notification follow.
    if (keep->superview().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), keep);
        std::size_t old = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifted the later children down by one. Example: moving A from [A,B,C] to index
        // 3 leaves [B,C] and index 2, which is the end.
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), keep);
        return;
    }
    // This is read before removal, because removing the view clears its superview and therefore
    // its window.
    bool hadWindow = keep->window() != nullptr;
    keep->removeFromSuperview();
    keep->superview_ = weak_from_this();
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), keep);
    keep->setNeedsLayout();
    keep->didMoveToSuperview();
    didAddSubview(keep);
    // The window notification fires when the view leaves a window, enters one, or both; a move
    // between two windowless trees sends none.
    if (hadWindow || window()) keep->notifyMovedToWindow();
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling puts the view at the back.
    insertSubview(view, it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling puts the view at the front.
    insertSubview(view, it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1);
}

// Only existing children are reordered here, with no hooks.
void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
}

void View::removeFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) {
        superview_.reset();
        return;
    }
    // The parent's vector may hold the last strong reference, so this local one keeps the view
    // alive through the hooks below.
    auto keep = shared_from_this();
    bool hadWindow = window() != nullptr;
    parent->willRemoveSubview(keep);
    // The window's first responder resigns if it is this view or any view inside it.
    if (firstResponder_ || hadWindow) {
        // Focus does not stay on a view that left the screen.
        if (auto w = window(); w && w->firstResponder() && w->firstResponder()->isDescendantOfOrSelf(*this))
            w->firstResponder()->resignFirstResponder();
    }
    superview_.reset();
    auto& siblings = parent->subviews_;
    // Entries are matched by raw pointer, so every entry for this view is removed.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
    didMoveToSuperview();
    // didMoveToSuperview runs before the window notification, and both run after the view has left
    // the parent's list.
    if (hadWindow) notifyMovedToWindow();
}

bool View::isDescendantOf(const View& ancestor) const {
    for (auto p = superview(); p; p = p->superview())
        if (p.get() == &ancestor) return true;
    return false;
}

bool View::isDescendantOfOrSelf(const View& ancestor) const { return this == &ancestor || isDescendantOf(ancestor); }

// The search is depth first, pre-order: this view, then each child's subtree in order. The first
// match wins, and nullptr means no view has the tag.
std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& child : subviews_)
        if (auto found = child->viewWithTag(tag)) return found;
    return nullptr;
}

std::shared_ptr<Window> View::window() const {
    const View* top = this;
    for (auto p = superview(); p; p = p->superview()) top = p.get();
    // A tree whose root is not a Window has no window, even if it is large.
    auto* w = dynamic_cast<const Window*>(top);
    if (!w) return nullptr;
    return std::static_pointer_cast<Window>(const_cast<Window*>(w)->shared_from_this());
}

void View::notifyMovedToWindow() {
    auto keep = shared_from_this();
    didMoveToWindow();
    // The controller is told only when this view is its root view, and the recursion visits a copy
    // of the children.
    if (auto vc = viewController(); vc && vc->view_.get() == this) vc->viewMovedBetweenWindows();
    for (auto& child : std::vector<std::shared_ptr<View>>(subviews_)) child->notifyMovedToWindow();
}

// --- layout ----------------------------------------------------------------

void View::layoutSubviews() {}

void View::setNeedsLayout() {
    needsLayout_ = true;
    markAncestorsForLayout();
}

void View::markAncestorsForLayout() {
    // The walk stops at the first ancestor that is already marked, on the assumption that
    // everything above it was marked when it was.
    for (auto p = superview(); p && !p->subtreeNeedsLayout_; p = p->superview()) p->subtreeNeedsLayout_ = true;
}

void View::layoutIfNeeded() {
    auto keep = shared_from_this();
    if (needsLayout_) {
        needsLayout_ = false;
        auto vc = viewController();
        // The controller's layout hooks bracket layoutSubviews only for the controller's loaded
        // root view.
        bool own = vc && vc->isViewLoaded() && vc->view().get() == this;
        if (own) vc->viewWillLayoutSubviews();
        layoutSubviews();
        if (own) vc->viewDidLayoutSubviews();
    }
    // The subtree flag is cleared before the children are visited, and only flagged children are
    // entered.
    subtreeNeedsLayout_ = false;
    for (auto& child : std::vector<std::shared_ptr<View>>(subviews_))
        if (child->needsLayout_ || child->subtreeNeedsLayout_) child->layoutIfNeeded();
}

// The proposed size is ignored; the view's current size is returned.
Size View::sizeThatFits(Size) const { return frame_.size; }

void View::sizeToFit() {
    // sizeToFit keeps the frame's origin and changes only its size.
    Size s = sizeThatFits(frame_.size);
    setFrame(Rect(frame_.minX(), frame_.minY(), s.width, s.height));
}

// --- coordinates ----------------------------------------------------------------

AffineTransform View::toSuperview() const {
    double w = frame_.width(), h = frame_.height();
    Point c = center();
    // Example: with frame (10,20,100,50) and bounds origin (0,30), the bounds point (0,30) maps to
    // (10,20). With a transform set, the mapping moves the bounds centre to the origin, applies
    // the transform, then moves to the frame centre, so rotation and scale turn about the centre.
    if (transform_.isIdentity())
        return AffineTransform::translation(c.x - w / 2 - boundsOrigin_.x, c.y - h / 2 - boundsOrigin_.y);
    return AffineTransform::translation(-boundsOrigin_.x - w / 2, -boundsOrigin_.y - h / 2)
        .concat(transform_)
        .concat(AffineTransform::translation(c.x, c.y));
}

namespace {
// From v's space to the space of its tree's root.
AffineTransform toRoot(const View* v) {
    AffineTransform t;
    // The steps are composed from v upward. The root's own transform is never applied, so root
    // space serves as window space.
    for (const View* p = v; p && p->superview(); p = p->superview().get()) t = t.concat(p->toSuperviewTransform());
    return t;
}
}  // namespace

AffineTransform View::toSuperviewTransform() const { return toSuperview(); }

Point View::convertPointTo(Point p, const View* other) const {
    Point root = toRoot(this).apply(p);
    // A null other returns the point in root space.
    return other ? toRoot(other).inverted().apply(root) : root;
}

Point View::convertPointFrom(Point p, const View* other) const {
    Point root = other ? toRoot(other).apply(p) : p;
    return toRoot(this).inverted().apply(root);
}

namespace {
// Converting a rectangle through a rotation yields the box around its four corners, so a round
// trip can grow it.
Rect boundingBox(Point a, Point b, Point c, Point d) {
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return Rect(x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

Rect View::convertRectTo(Rect r, const View* other) const {
    return boundingBox(convertPointTo(r.origin, other), convertPointTo({r.maxX(), r.minY()}, other),
                       convertPointTo({r.minX(), r.maxY()}, other), convertPointTo({r.maxX(), r.maxY()}, other));
}

Rect View::convertRectFrom(Rect r, const View* other) const {
    return boundingBox(convertPointFrom(r.origin, other), convertPointFrom({r.maxX(), r.minY()}, other),
                       convertPointFrom({r.minX(), r.maxY()}, other), convertPointFrom({r.maxX(), r.maxY()}, other));
}

// --- hit testing and touches ----------------------------------------------------------------

std::shared_ptr<View> View::hitTest(Point p) {
    // Hit testing uses the model frame and transform, not the animated presentation.
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_ || !pointInside(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& child = *it;
        // p is carried into the child's own space by the inverse of the child's step to this view.
        Point local = child->toSuperview().inverted().apply(p);
        if (auto hit = child->hitTest(local)) return hit;
    }
    return shared_from_this();
}

void View::touchesBegan(const Touch& touch) {
    // The unhandled phase is passed to the superview, and stops at the root.
    if (auto p = superview()) p->touchesBegan(touch);
}
void View::touchesMoved(const Touch& touch) {
    if (auto p = superview()) p->touchesMoved(touch);
}
void View::touchesEnded(const Touch& touch) {
    if (auto p = superview()) p->touchesEnded(touch);
}
void View::touchesCancelled(const Touch& touch) {
    if (auto p = superview()) p->touchesCancelled(touch);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recogniser belongs to one view at a time, so attaching it elsewhere detaches it first.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    recognizer->view_ = weak_from_this();
    recognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    (*it)->view_.reset();
    recognizers_.erase(it);
}

// --- first responder ----------------------------------------------------------------

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    // A view that is already first responder returns true without calling didBecomeFirstResponder
    // again.
    if (firstResponder_) return true;
    auto w = window();
    if (w) {
        if (auto current = w->firstResponder(); current && current.get() != this) current->resignFirstResponder();
        w->setFirstResponder(shared_from_this());
    }
    // A view outside any window still takes the flag, but no window records it.
    firstResponder_ = true;
    didBecomeFirstResponder();
    return true;
}

bool View::resignFirstResponder() {
    // Resigning when the view is not first responder succeeds and runs no hook.
    if (!firstResponder_) return true;
    firstResponder_ = false;
    if (auto w = window(); w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    didResignFirstResponder();
    return true;
}

// --- drawing ----------------------------------------------------------------

void View::draw(Painter& painter) const {
    // While animations exist, the presentation colour is drawn rather than the model colour.
    Color c = animations_ ? presentation().backgroundColor : backgroundColor_;
    if (c.alpha > 0) painter.fillRect(bounds(), c, cornerRadius_);
}

// The type check is exact, so a subclass reports false unless it overrides this.
bool View::drawsOnlyBackground() const { return typeid(*this) == typeid(View); }

void View::drawBorder(Painter& painter) const {
    if (borderWidth_ <= 0 || borderColor_.alpha <= 0) return;
    Rect b = bounds();
    // Example: with a border width of 4 and a corner radius of 10, the stroke runs on the bounds
    // inset by 2 with radius 8, and the radius is clamped at 0.
    double inset = borderWidth_ / 2;  // the border lies inside the bounds
    painter.strokeRect(b.insetBy(inset, inset), borderColor_, borderWidth_, std::max(0.0, cornerRadius_ - inset));
}

}  // namespace platform
