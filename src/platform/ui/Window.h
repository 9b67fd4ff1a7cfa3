#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class TouchDispatcher;
class ViewController;

// The root of the view tree: the whole screen (320 x Device::screenHeight()
// points). Holds the root view controller, the first responder, and turns
// finger positions (window space) into touches through hit testing and the
// gesture recognisers on the way.
class Window : public View {
public:
    Window();
    explicit Window(Rect frame);
    ~Window() override;

    // The window made key last (nullptr when it has gone).
    static std::shared_ptr<Window> keyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // The old root disappears and the new one appears (when visible).
    void setRootViewController(std::shared_ptr<ViewController> vc);

    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }

    // One finger, window space. touchDown hits the tree; moves and the lift
    // go to the same view. Each runs layout first.
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    void touchCancel();
    bool isTouching() const;

    // Lays out the whole tree (before drawing or hit testing).
    void layoutTree() { layoutIfNeeded(); }

    void layoutSubviews() override;

protected:
    // One-second messages shown on the window stay in front of whatever is
    // put on it after them (a screen presented over the one that spoke), as
    // a message is meant for the user wherever they are.
    void didAddSubview(const std::shared_ptr<View>& view) override;

private:
    friend class View;
    void setFirstResponder(const std::shared_ptr<View>& view) { firstResponder_ = view; }

    std::shared_ptr<ViewController> root_;
    std::weak_ptr<View> firstResponder_;
    std::unique_ptr<TouchDispatcher> touches_;
    bool visible_ = false;
};

}  // namespace platform
