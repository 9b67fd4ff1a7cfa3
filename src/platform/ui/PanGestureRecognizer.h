#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace platform {

// Began once the finger has moved more than kHysteresis points; Changed with
// every move after; Ended when it lifts. Translation is measured from where
// the gesture began (or from the last setTranslation).
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;
    using GestureRecognizer::GestureRecognizer;

    // In view's space (the recogniser's view when nullptr is not wanted, pass it).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, from the last moves.
    Point velocityInView(const View* view) const;

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;

protected:
    // Whether a touch that began at start may become this pan (edge pans
    // narrow it down).
    virtual bool acceptsStart(const Touch& touch) const { (void)touch; return true; }
    // Whether the movement so far may begin the pan.
    virtual bool acceptsMovement(Point delta) const { (void)delta; return true; }

private:
    Point origin_;        // window space, where translation is zero
    Point velocity_;      // window space, points per second
    double lastTime_ = 0;
    Point lastPoint_;
};

// A pan that starts at an edge of the screen: the swipe-back of navigation.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    enum class Edge { Left, Right };
    static constexpr double kEdgeWidth = 20;
    using PanGestureRecognizer::PanGestureRecognizer;

    Edge edge() const { return edge_; }
    void setEdge(Edge e) { edge_ = e; }

protected:
    bool acceptsStart(const Touch& touch) const override;
    bool acceptsMovement(Point delta) const override;

private:
    Edge edge_ = Edge::Left;
};

}  // namespace platform
