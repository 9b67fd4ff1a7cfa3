/*
 * Runs a controller's lazy view loading, its appearance state machine, child containment and modal
 * presentation. view() loads the view once. The appearance transition methods move appearance_
 * through Appearing and Appeared, or Disappearing and Disappeared, and call the matching hooks.
 * They forward to the children shown inside the view and record those in forwarded_, so the end
 * step reaches the same children the begin step did. Presenting and dismissing find the presenter,
 * set its transitioning_ flag, begin both sides' transitions and end them in a finish callback,
 * called at once or as the completion of a View::animate slide.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace platform {

ViewController::~ViewController() {
    // The back-link is cleared only when the view's controller already reads null, so a view since
    // handed to another controller keeps that controller.
    if (view_ && view_->viewController().get() == nullptr) view_->setViewController({});
}

// --- the view ----------------------------------------------------------------

std::shared_ptr<View> ViewController::view() {
    // loadingView_ makes a view() call from inside loadView return the unset view instead of
    // recursing.
    if (view_ || loadingView_) return view_;
    loadingView_ = true;
    loadView();
    // If an override set no view, the default plain view is made.
    if (!view_) ViewController::loadView();
    loadingView_ = false;
    // Runs after loadingView_ is cleared, so viewDidLoad may call view().
    viewDidLoad();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view loses its controller only when it is actually replaced by a different one.
    if (view_ && view_ != view) view_->setViewController({});
    view_ = std::move(view);
    attachView(view_);
}

void ViewController::attachView(const std::shared_ptr<View>& view) {
    if (view) view->setViewController(weak_from_this());
}

void ViewController::loadView() {
    // Flexible width and height let the view follow its superview's size.
    auto v = std::make_shared<View>(Rect(0, 0, Device::screenWidth(), Device::screenHeight()));
    v->setBackgroundColor(Color::white());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setView(v);
}

void ViewController::setTitle(std::string title) {
    // Passes a copy to the navigation item before the move empties title.
    navigationItem_.setTitle(title);
    title_ = std::move(title);
}

// --- appearance ----------------------------------------------------------------

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> shown;
    if (!view_) return shown;
    for (auto& child : children_)
        if (child->isViewLoaded() && child->view_->isDescendantOf(*view_)) shown.push_back(child);
    return shown;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // Holds a strong reference so that a hook dropping the last outside owner cannot destroy this
    // controller mid-call.
    auto keep = keepAlive();
    if (appearing) {
        // A repeated begin in the same direction does nothing and forwards nothing.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        // The view is loaded before viewWillAppear runs.
        view();
        appearance_ = Appearance::Appearing;
        appearingAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearingAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The children are recorded weakly before recursing, so endAppearanceTransition reaches these
    // same ones.
    forwarded_.clear();
    for (auto& child : childrenForAppearance()) {
        forwarded_.push_back(child);
        child->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition() {
    auto keep = keepAlive();
    // Reuses the animated flag given to the matching begin.
    bool animated = appearingAnimated_;
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animated);
        movingToParent_ = false;
        beingPresented_ = false;
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animated);
        movingFromParent_ = false;
        beingDismissed_ = false;
    } else {
        // An end without a running begin does nothing.
        return;
    }
    // The list is taken out before the children are ended, so nested calls start from an empty
    // forwarded_.
    auto children = std::move(forwarded_);
    forwarded_.clear();
    for (auto& weak : children)
        if (auto child = weak.lock()) child->endAppearanceTransition();
}

std::shared_ptr<ViewController> ViewController::keepAlive() {
    auto self = weak_from_this().lock();
    return self;
}

void ViewController::viewMovedBetweenWindows() {
    // A child's view put into (or taken out of) a shown parent appears (or
    // disappears) with it, as containers expect; shown-by-hand transitions
    // are already in the right state and are left alone.
    auto parent = parent_.lock();
    if (!parent || !view_) return;
    bool onScreen = view_->window() != nullptr;
    bool parentShown = parent->appearance_ == Appearance::Appeared || parent->appearance_ == Appearance::Appearing;
    // Appearing also needs the parent shown or showing; disappearing happens whenever the view
    // leaves the window.
    if (onScreen && parentShown && appearance_ == Appearance::Disappeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (!onScreen && appearance_ == Appearance::Appeared) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

// --- containment ----------------------------------------------------------------

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    auto self = shared_from_this();
    // Null, self and the current parent are ignored. shared_from_this requires this controller to
    // be owned by a shared_ptr.
    if (!child || child == self || child->parent_.lock() == self) return;
    // Moving to a new parent first detaches from the old one, which gets its
    // didMoveToParentViewController(nullptr).
    if (child->parent_.lock()) child->removeFromParentViewController();
    child->willMoveToParentViewController(self);
    children_.push_back(child);
    child->parent_ = self;
    // Stays set until the child next reaches Appeared.
    child->movingToParent_ = true;
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    auto keep = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
    movingFromParent_ = true;
    // The view is not removed from its superview.
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::rootAncestor() {
    auto top = shared_from_this();
    while (auto p = top->parent_.lock()) top = p;
    return top;
}

std::shared_ptr<Window> ViewController::window() const { return view_ ? view_->window() : nullptr; }

// --- modal presentation ----------------------------------------------------------------

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    // Refused if vc is already presented, already a child, or not fully disappeared.
    if (!vc || vc->presenting_.lock() || vc->parent_.lock() || vc->appearance_ != Appearance::Disappeared)
        return false;
    // Starts at the top of the parents and then follows presented_ to the top-most presenter,
    // refusing if any link is mid-transition.
    auto presenter = rootAncestor();
    if (presenter->transitioning_) return false;
    while (presenter->presented_) {
        presenter = presenter->presented_;
        if (presenter->transitioning_) return false;  // one presentation or dismissal at a time
    }
    if (presenter == vc) return false;

    presenter->presented_ = vc;
    presenter->transitioning_ = true;
    vc->presenting_ = presenter;
    vc->beingPresented_ = true;

    auto w = presenter->window();
    auto shown = vc->view();
    Rect full = w ? w->bounds() : Rect(0, 0, Device::screenWidth(), Device::screenHeight());
    presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    // When animated, the view starts one full height below, e.g. bounds 0,0,320,568 start at y 568
    // and slide up to 0.
    shown->setFrame(animated ? full.offsetBy(0, full.height()) : full);
    if (w) w->addSubview(shown);

    // transitioning_ is cleared before completion runs, so completion may present or dismiss
    // again.
    auto finish = [presenter, vc, completion = std::move(completion)](bool) {
        presenter->transitioning_ = false;
        vc->endAppearanceTransition();
        presenter->endAppearanceTransition();
        if (completion) completion();
    };
    if (!animated) {
        finish(true);
        return true;
    }
    // The by-reference capture is used only while animate() runs the changes, before it returns.
    View::animate(kPresentDuration, 0, AnimationCurve::EaseOut, [&] { shown->setFrame(full); }, std::move(finish));
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> presenter;
    // On the presenter itself it dismisses what it presents; otherwise it uses whoever presents
    // this chain's root.
    if (presented_) presenter = shared_from_this();
    else if (auto p = rootAncestor()->presenting_.lock()) presenter = p;
    // With nothing presented, completion runs at once.
    if (!presenter || !presenter->presented_) {
        if (completion) completion();
        return;
    }
    if (presenter->transitioning_) {
        // Let the running presentation or dismissal end first.
        std::weak_ptr<ViewController> weak = shared_from_this();
        // Retries after one presentation's length, holding this controller weakly, until the
        // running transition has ended.
        DispatchQueue::main()->afterSeconds(kPresentDuration, [weak, animated, completion = std::move(completion)] {
            if (auto self = weak.lock()) self->dismissViewController(animated, completion);
        });
        return;
    }
    auto vc = presenter->presented_;
    // Whatever the dismissed controller presents goes with it, at once.
    if (vc->presented_) vc->dismissViewController(false);

    presenter->transitioning_ = true;
    vc->beingDismissed_ = true;
    vc->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);

    auto finish = [presenter, vc, completion = std::move(completion)](bool) {
        // Unlinks both sides, then ends the presenter's appearing before the dismissed
        // controller's disappearing.
        if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
        presenter->presented_.reset();
        vc->presenting_.reset();
        presenter->transitioning_ = false;
        presenter->endAppearanceTransition();
        vc->endAppearanceTransition();
        if (completion) completion();
    };
    // An unloaded view has nothing to slide, so it finishes at once.
    if (!animated || !vc->isViewLoaded()) {
        finish(true);
        return;
    }
    auto shown = vc->view();
    // Slides down by the view's own height from wherever it now sits.
    Rect away = shown->frame().offsetBy(0, shown->frame().height());
    View::animate(kPresentDuration, 0, AnimationCurve::EaseIn, [&] { shown->setFrame(away); }, std::move(finish));
}

}  // namespace platform
