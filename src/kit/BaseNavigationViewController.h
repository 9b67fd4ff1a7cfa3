#pragma once

#include <memory>

#include "platform/ui/NavigationController.h"

// The navigation controller used throughout (the root one holding the tab
// shell, four of the tabs, presented stacks). Its own rule: the swipe back
// may begin only once a screen above the first has finished appearing.
class BaseNavigationViewController : public platform::NavigationController,
                                     public platform::NavigationControllerDelegate {
public:
    // Wires itself as its own navigation delegate and the swipe-back rule
    // once constructed, so the weak self-links can be made.
    BaseNavigationViewController(platform::ConstructionKey, std::shared_ptr<platform::ViewController> root);

    // The screen that most recently finished appearing; nullptr while only
    // the first screen is on the stack.
    std::shared_ptr<platform::ViewController> currentShowVC() const { return currentShowVC_.lock(); }

    void didShowViewController(platform::NavigationController& nav,
                               const std::shared_ptr<platform::ViewController>& vc, bool animated) override;
    // The swipe-back rule, for the controller's own swipe-back recogniser.
    bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) const;

private:
    void didConstruct() override;
    std::weak_ptr<platform::ViewController> currentShowVC_;
};
