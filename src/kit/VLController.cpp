/*
 * Holds the one root navigation controller in a process-wide instance and forwards pushes to it.
 */
#include "kit/VLController.h"

#include "platform/foundation/RunLoop.h"

VLController& VLController::sharedInstance() {
    // A function-local static: made once, safe from any thread.
    static VLController instance;
    return instance;
}

void VLController::setRootNavigationController(std::shared_ptr<platform::NavigationController> root) {
    root_ = std::move(root);
}

std::shared_ptr<platform::NavigationController> VLController::rootNavigationController() const { return root_; }

void VLController::pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated) {
    // Before the root is set, or for a null screen, the push is dropped.
    if (root_ && screen) root_->pushViewController(screen, animated);
}
