#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace platform {

class NavigationController;

// Which edges a controller's view reaches under bars; combinable as bits.
enum class RectEdge : unsigned { None = 0, Top = 1, Left = 2, Bottom = 4, Right = 8, All = 15 };

// Owns one screen's view and its appearance life cycle:
//   view() loads it on first use: loadView(), then viewDidLoad();
//   viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear
//   come in the platform's order from whoever shows or hides the view (the
//   window, a navigation controller, modal presentation, a container) and
//   are passed on to the children whose views are inside this view.
// Parents and presenters are held weakly; children and presented
// controllers strongly.
class ViewController : public Object, public std::enable_shared_from_this<ViewController> {
public:
    static constexpr double kPresentDuration = 0.4;

    ViewController() = default;
    ~ViewController() override;

    // --- the view -------------------------------------------------------------
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view (before or after loading).
    void setView(std::shared_ptr<View> view);
    // The default makes a plain view of the screen's size with a white background.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // Around the view's layoutSubviews.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared; }
    // For containers: calls viewWillAppear/viewWillDisappear (skipped when
    // already in that state), and endAppearanceTransition the matching Did.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // --- title and bar items -------------------------------------------------------------
    const std::string& title() const { return title_; }
    // Also the navigation item's title.
    void setTitle(std::string title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
    // Default None: the view starts below the status and navigation bars.
    RectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(RectEdge edges) { edgesForExtendedLayout_ = edges; }

    // --- containment -------------------------------------------------------------
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Calls child->willMoveToParentViewController(this); the caller adds the
    // child's view and then calls child->didMoveToParentViewController(this).
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // The caller calls willMoveToParentViewController(nullptr) first; this
    // calls didMoveToParentViewController(nullptr). The view stays where it is.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>& parent) { (void)parent; }
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>& parent) { (void)parent; }
    // The nearest navigation controller up the parents (and, for a presented
    // controller without one, none).
    std::shared_ptr<NavigationController> navigationController() const;

    // --- modal presentation -------------------------------------------------------------
    // Covers the screen with vc's view (sliding up from the bottom when
    // animated, over kPresentDuration on the run loop's clock). The
    // controller that presents is the root of this one's parents (or what
    // it already presents, top-most): that one disappears, vc appears, then
    // completion runs. Refused (returns false) while this chain is presenting
    // or dismissing, or when vc is already shown somewhere.
    bool presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                               std::function<void()> completion = nullptr);
    // On the presented controller (or one inside it) or on the presenter:
    // dismisses the presented controller (and whatever it presents).
    void dismissViewController(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }

    // The window that shows this controller's view, if any.
    std::shared_ptr<Window> window() const;

protected:
    // The populate step of construct(): runs once, right after the
    // controller is owned by its first shared pointer (see View).
    virtual void didConstruct() {}

    // Containers choose which children follow their appearance; the default
    // is every child whose view is inside this view.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

private:
    friend class NavigationController;
    friend class Window;
    friend class View;
    friend class Construction;
    void runDidConstruct() { didConstruct(); }
    std::shared_ptr<ViewController> rootAncestor();
    std::shared_ptr<ViewController> keepAlive();  // nullptr when not owned by a shared_ptr
    void viewMovedBetweenWindows();
    void attachView(const std::shared_ptr<View>& view);

    std::shared_ptr<View> view_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearingAnimated_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool loadingView_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;
    RectEdge edgesForExtendedLayout_ = RectEdge::None;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    bool transitioning_ = false;  // a presentation or dismissal is running from here
    std::vector<std::weak_ptr<ViewController>> forwarded_;  // children in the running appearance transition
};

}  // namespace platform
