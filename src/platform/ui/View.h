#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Construct.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/Touch.h"

namespace platform {

class Animation;
class GestureRecognizer;
class Painter;
class ViewController;
class Window;
struct ViewAnimations;

// How a view follows its superview's size changes; combinable as bits.
enum class Autoresizing : unsigned {
    None = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
};
inline Autoresizing operator|(Autoresizing a, Autoresizing b) {
    return static_cast<Autoresizing>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool hasFlag(Autoresizing set, Autoresizing flag) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// A node of the retained view tree. A view holds its subviews strongly and
// its superview weakly. Geometry follows the phone platform: frame is in the
// superview's space, bounds is the view's own space (its origin scrolls the
// content), the transform turns about the centre.
// A view that adds subviews or hands out weak self-captures while it is built
// does so in didConstruct() and is made with platform::construct<T>(args...):
// shared_from_this() is not available in a constructor.
class View : public Object, public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    ~View() override;

    // --- geometry -------------------------------------------------------------
    Rect frame() const { return frame_; }
    // A size change resizes the subviews by their autoresizing masks and asks
    // for layout.
    void setFrame(Rect frame);
    Rect bounds() const { return Rect(boundsOrigin_.x, boundsOrigin_.y, frame_.width(), frame_.height()); }
    void setBounds(Rect bounds);  // origin scrolls; size keeps the centre
    Point center() const { return frame_.center(); }
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);
    Autoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(Autoresizing mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // --- appearance -------------------------------------------------------------
    bool hidden() const { return hidden_; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

    // --- the tree -------------------------------------------------------------
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& ancestor) const;
    bool isDescendantOfOrSelf(const View& ancestor) const;
    std::shared_ptr<View> viewWithTag(int tag);
    // The window at the root of this view's tree, or nullptr when it is in none.
    std::shared_ptr<Window> window() const;

    // Hooks for subclasses, called after the change.
    virtual void didAddSubview(const std::shared_ptr<View>&) {}
    virtual void willRemoveSubview(const std::shared_ptr<View>&) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // --- layout -------------------------------------------------------------
    // Override to place subviews; runs from layoutIfNeeded (the window runs
    // it over the tree before drawing, hit testing and driver look-ups).
    virtual void layoutSubviews();
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view if asked to, then its subviews, top down.
    void layoutIfNeeded();
    // The size this view would like within size; the default keeps its own.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // --- coordinates -------------------------------------------------------------
    // From this view's space into other's (nullptr: the window's space, the
    // root's space when the view is in no window), and back.
    Point convertPointTo(Point p, const View* other) const;
    Point convertPointFrom(Point p, const View* other) const;
    Rect convertRectTo(Rect r, const View* other) const;  // bounding box
    Rect convertRectFrom(Rect r, const View* other) const;
    // The model transform from this view's space into its superview's.
    AffineTransform toSuperviewTransform() const;

    // --- hit testing and touches -------------------------------------------------------------
    // p in this view's space. Hidden, nearly transparent (alpha < 0.01) and
    // non-interactive views are skipped, as are points outside; the
    // front-most subview that takes the point wins, else this view.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const { return bounds().contains(p); }

    // The window sends every phase of a touch to the view that was hit when
    // it began. The defaults pass it up to the superview, so a container
    // sees the touches its plain children do not handle. Read the touch's
    // position with touch.locationIn(this).
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // True for views (controls) whose own single taps win over tap
    // recognisers attached to their ancestors.
    virtual bool handlesOwnTaps() const { return false; }

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // --- text input and the driver -------------------------------------------------------------
    // What the test driver finds a view by: its title or text. Views that
    // show text override it; the default is the accessibility label.
    virtual std::string accessibilityText() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    // The focus for typed text (the window keeps one first responder).
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder_; }
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // Typed text arrives here while this view is first responder ("\n" for
    // the return key).
    virtual void insertText(const std::string& utf8) { (void)utf8; }
    virtual void deleteBackward() {}
    // A desktop's editing keys; false when this view has no text to edit.
    virtual bool performEditCommand(EditCommand command) {
        (void)command;
        return false;
    }
    // Cut and copy: the selected text (a cut also removes it); nothing when
    // nothing is selected or the text is secret.
    virtual std::optional<std::string> copySelection(bool cut) {
        (void)cut;
        return std::nullopt;
    }
    // Clipboard text put in place of the selection (never the return key).
    virtual void paste(const std::string& utf8) { (void)utf8; }

    // --- drawing -------------------------------------------------------------
    // Draws this view's own content in its bounds' space: the default fills
    // the background (with the corner radius). The renderer positions the
    // painter, applies alpha, transform and clipping, draws the subviews
    // after this, then drawBorder() on top of them.
    virtual void draw(Painter& painter) const;
    void drawBorder(Painter& painter) const;
    // Whether draw() paints nothing but that background: true for a plain
    // view; a subclass that keeps the default drawing may say so too.
    virtual bool drawsOnlyBackground() const;
    // Whether the renderer must clip to the bounds: a view that clips but
    // draws only its background, rounded already, and holds no subviews
    // would gain nothing from it but the cost (a rounded clip makes every
    // pixel of the fill go through a mask).
    bool needsClip() const { return clipsToBounds_ && !(subviews_.empty() && drawsOnlyBackground()); }

    // --- animations -------------------------------------------------------------
    // Changes made inside `changes` to frame, bounds, centre, alpha,
    // transform and background colour take their end values at once (what
    // code and tests read); the presentation (what is drawn) moves from the
    // old to the new values over duration on the run loop's clock, and
    // completion runs on the main loop when it ends: finished is false when
    // a newer animation of the same property, or a change of it made outside
    // any animation, cut one of the block's changes short.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = nullptr);
    static void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = nullptr);
    static void performWithoutAnimation(const std::function<void()>& changes);

    // Layer animations (rotation, scale, position, opacity, keyframes): they
    // change only the presentation. Adding one under a key that is in use
    // replaces (stops) the old one.
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    // Every attached animation, ended ones that hold their end value included.
    std::vector<std::string> animationKeys() const;
    // The attached animations still moving: one that ended and holds its end
    // value (removedOnCompletion off) draws the same every frame, so it asks
    // for no more frames.
    std::vector<std::string> runningAnimationKeys() const;
    bool hasAnimations() const;

    // The values drawn now: the model values with running animations applied.
    struct Presentation {
        Rect frame;
        Point boundsOrigin;
        double alpha = 1;
        AffineTransform transform;
        Color backgroundColor;
    };
    Presentation presentation() const;

    // The view controller whose view this is (set by the controller).
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::weak_ptr<ViewController>& controller) { viewController_ = controller; }

protected:
    // The populate step of construct(): runs once, right after the view is
    // owned by its first shared pointer.
    virtual void didConstruct() {}

private:
    friend struct ViewAnimations;
    friend class Construction;
    void runDidConstruct() { didConstruct(); }
    void resizeSubviews(Size oldSize);
    void notifyMovedToWindow();
    void markAncestorsForLayout();
    // The transform from this view's space to its superview's.
    AffineTransform toSuperview() const;
    void recordAnimatedChange(int property);

    Rect frame_;
    Point boundsOrigin_;
    AffineTransform transform_;
    Autoresizing autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool hidden_ = false;
    double alpha_ = 1;
    int tag_ = 0;
    Color backgroundColor_ = Color::clear();
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = true;
    bool subtreeNeedsLayout_ = true;
    bool firstResponder_ = false;
    std::string accessibilityLabel_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::weak_ptr<ViewController> viewController_;
    std::unique_ptr<ViewAnimations> animations_;
};

}  // namespace platform

// Label is part of the basic view vocabulary; code that includes View.h has it.
#include "platform/ui/Label.h"
