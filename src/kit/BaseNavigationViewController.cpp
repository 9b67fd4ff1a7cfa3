/*
 * Makes a navigation controller that acts as its own delegate and adds a condition to the
 * back-swipe gesture. didShowViewController records the shown screen unless it is the root.
 * gestureRecognizerShouldBegin then lets that gesture start only while the recorded screen is
 * still on top. didConstruct must run after a shared_ptr exists, since it hands out weak pointers
 * to the controller.
 */
#include "kit/BaseNavigationViewController.h"

BaseNavigationViewController::BaseNavigationViewController(platform::ConstructionKey,
                                                           std::shared_ptr<platform::ViewController> root)
    : NavigationController(std::move(root)) {}

void BaseNavigationViewController::didConstruct() {
    auto self = std::static_pointer_cast<BaseNavigationViewController>(shared_from_this());
    setDelegate(std::weak_ptr<platform::NavigationControllerDelegate>(self));
    auto pan = interactivePopGestureRecognizer();
    // The controller's own condition (a screen to go back to, no slide
    // running) stays; ours comes on top of it.
    auto inner = pan->shouldBegin;
    std::weak_ptr<BaseNavigationViewController> weak = self;
    // The wrapper checks this class's condition first, then the original one if any; once the
    // controller is destroyed, it refuses.
    pan->shouldBegin = [weak, inner](platform::GestureRecognizer& g) {
        auto nav = weak.lock();
        if (!nav || !nav->gestureRecognizerShouldBegin(g)) return false;
        return !inner || inner(g);
    };
}

void BaseNavigationViewController::didShowViewController(platform::NavigationController& nav,
                                                         const std::shared_ptr<platform::ViewController>& vc,
                                                         bool) {
    // At the root nothing is recorded, so the swipe stays off there.
    if (nav.viewControllers().size() == 1)
        currentShowVC_.reset();
    else
        currentShowVC_ = vc;
}

bool BaseNavigationViewController::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) const {
    auto pan = const_cast<BaseNavigationViewController*>(this)->interactivePopGestureRecognizer();
    // Other recognizers are always allowed.
    if (&recognizer != pan.get()) return true;
    auto shown = currentShowVC();
    // Refuses until the top screen has finished showing, while the recorded and top screens still
    // differ.
    return shown && shown == topViewController();
}
