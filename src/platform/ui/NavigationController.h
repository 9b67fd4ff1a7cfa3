#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace platform {

class NavigationController;

// Told when a controller is about to be shown and when it has been.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, const std::shared_ptr<ViewController>&, bool animated) {
        (void)animated;
    }
    virtual void didShowViewController(NavigationController&, const std::shared_ptr<ViewController>&, bool animated) {
        (void)animated;
    }
};

// A stack of controllers: the top one's view fills the content area below
// the navigation bar (the whole view when the bar is hidden or the top
// controller extends under it). Push slides the new view in from the right,
// pop slides it out, over kTransitionDuration on the run loop's clock;
// appearance calls come in the platform's order (the leaving controller's
// WillDisappear, the arriving one's WillAppear, then DidDisappear and
// DidAppear when the slide ends). A pan from the left edge pops
// interactively: released past half the width (or flicked), the pop
// completes, otherwise the top controller stays. A push or pop asked for
// while a transition runs finishes that transition at once first.
class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kStatusBarHeight = 20;

    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    // Returns the controller popped; nullptr at the root.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                     bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    std::shared_ptr<ViewController> topViewController() const;
    // The presented controller of the top one, if any, else the top one.
    std::shared_ptr<ViewController> visibleViewController() const;
    bool isTransitioning() const { return transition_ != nullptr; }

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    std::shared_ptr<ScreenEdgePanGestureRecognizer> interactivePopGestureRecognizer();

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    // Where the top controller's view goes now.
    Rect contentFrameFor(const ViewController& vc) const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override { layoutContent(); }

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    struct Transition;
    void startTransition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                         std::vector<std::shared_ptr<ViewController>> removed, bool push, bool animated,
                         bool interactive);
    void finishTransition(bool completed);
    void handleEdgePan(GestureRecognizer& g);
    void refreshBar();
    void layoutContent();

    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> container_;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> edgePan_;
    bool barHidden_ = false;
    std::unique_ptr<Transition> transition_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace platform
