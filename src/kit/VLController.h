#pragma once

#include <memory>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

// The navigation singleton: screens that open another full screen above the
// tab shell ask it, and it pushes that screen on the one root navigation
// controller (the one holding the shell), so the new screen covers the tab
// bar whichever tab asked.
class VLController {
public:
    static VLController& sharedInstance();

    // Set by the start-up sequence.
    void setRootNavigationController(std::shared_ptr<platform::NavigationController> root);
    std::shared_ptr<platform::NavigationController> rootNavigationController() const;

    // Push on the root navigation controller (animated unless told); does
    // nothing before start-up set the root.
    void pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated = true);

private:
    VLController() = default;
    std::shared_ptr<platform::NavigationController> root_;
};
