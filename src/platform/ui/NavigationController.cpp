/*
 * Keeps a stack of child controllers and slides between their views inside a container that sits
 * under the navigation bar. Every stack change (push, the pops, setViewControllers) first finishes
 * any running transition, then updates children_ and the parent links. It then either settles at
 * once, when the view is not loaded or the top is unchanged, or hands off to startTransition.
 * startTransition records a Transition, places both views, sends the begin appearance calls and
 * animates. finishTransition is reached from the animation's completion, the non-animated path or
 * the edge pan, and sends the end, parent and delegate calls. The edge pan starts an interactive
 * transition and moves the views itself until it is released.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Device.h"

namespace platform {

// One running slide between from and to; transition_ holds at most one, and removed lists the
// controllers to detach when it completes, or to put back on the stack when it is cancelled.
struct NavigationController::Transition {
    std::shared_ptr<ViewController> from, to;
    std::vector<std::shared_ptr<ViewController>> removed;  // popped controllers, top first
    bool push;
    bool animated;
    bool interactive;
    bool onScreen;
    unsigned id;
};

namespace {
// Each transition gets a fresh id, so an animation completion for a transition that was already
// finished cannot finish a later one.
unsigned nextTransitionId = 1;  // main thread only
// For a width of 320, the lower view sits at x = -96 while the upper one covers it.
constexpr double kParallax = 0.3;  // how far the lower view moves behind the upper one
}  // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    // The parent link needs shared_from_this, so it is made on first use.
    if (root) children_.push_back(std::move(root));
}

NavigationController::~NavigationController() = default;

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return children_.empty() ? nullptr : children_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (presented_) return presented_;
    auto top = topViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

// view() forces loadView, so bar_ exists when it is returned; the gesture getter below relies on
// the same call.
std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    view();
    return bar_;
}

std::shared_ptr<ScreenEdgePanGestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
    view();
    return edgePan_;
}

// Any children given before loading get their parent link here, where shared_from_this is usable.
void NavigationController::loadView() {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    for (auto& child : children_) child->parent_ = self;

    Rect screen(0, 0, Device::screenWidth(), Device::screenHeight());
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(Color::white());
    root->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    container_ = std::make_shared<View>(screen);
    container_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(container_);
    bar_ = std::make_shared<NavigationBar>(Rect(0, kStatusBarHeight, screen.width(), NavigationBar::kHeight));
    root->addSubview(bar_);
    // The callbacks live on views this controller owns, so they hold it weakly; a strong capture
    // would keep it alive through its own view.
    std::weak_ptr<NavigationController> weak = self;
    bar_->onBack = [weak] {
        if (auto nav = weak.lock()) nav->popViewController(true);
    };
    edgePan_ = std::make_shared<ScreenEdgePanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto nav = weak.lock()) nav->handleEdgePan(g);
    });
    // The pan only starts with something to pop back to and with no slide already running.
    edgePan_->shouldBegin = [weak](GestureRecognizer&) {
        auto nav = weak.lock();
        return nav && nav->children_.size() > 1 && !nav->transition_;
    };
    root->addGestureRecognizer(edgePan_);
    setView(root);
}

// Also re-run by push when the first controller lands on a loaded, empty stack, so it puts the top
// view in place and refreshes the bar.
void NavigationController::viewDidLoad() {
    if (auto top = topViewController()) {
        auto v = top->view();
        v->setFrame(contentFrameFor(*top));
        container_->addSubview(v);
    }
    refreshBar();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    if (transition_ || children_.empty()) return {};  // a transition drives its two controllers itself
    auto top = children_.back();
    // The top controller gets forwarded appearance calls only once its view is actually in the
    // container.
    if (top->isViewLoaded() && container_ && top->view()->isDescendantOf(*container_)) return {top};
    return {};
}

Rect NavigationController::contentFrameFor(const ViewController& vc) const {
    Rect full = isViewLoaded() ? view_->bounds() : Rect(0, 0, Device::screenWidth(), Device::screenHeight());
    full.origin = {0, 0};
    // Example: on a 320x480 view with the bar shown and no Top edge, the result is (0, 64, 320,
    // 416), since 20 + 44 = 64.
    bool under = (static_cast<unsigned>(vc.edgesForExtendedLayout()) & static_cast<unsigned>(RectEdge::Top)) != 0;
    if (barHidden_ || under) return full;
    double top = kStatusBarHeight + NavigationBar::kHeight;
    return Rect(0, top, full.width(), full.height() - top);
}

void NavigationController::refreshBar() {
    if (!bar_) return;
    std::vector<NavigationItem*> items;
    // The items run bottom to top, so the bar shows the top controller's item and can title a back
    // button after the one below it.
    for (auto& child : children_) items.push_back(&child->navigationItem());
    bar_->setItems(std::move(items));
    bar_->setHidden(barHidden_);
    bar_->layoutIfNeeded();
}

void NavigationController::layoutContent() {
    // During a transition the slide owns the view frames, and finishTransition resets them at the
    // end.
    if (!isViewLoaded() || transition_) return;
    if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrameFor(*top));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // Stored even before loading; viewDidLoad's refreshBar applies it then.
    barHidden_ = hidden;
    if (!isViewLoaded()) return;
    auto apply = [this] {
        bar_->setHidden(barHidden_);
        layoutContent();
    };
    if (animated) View::animate(0.2, apply);
    else apply();
}

// --- push and pop ----------------------------------------------------------------

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    // A null controller, or one already on the stack, is ignored.
    if (!vc || std::find(children_.begin(), children_.end(), vc) != children_.end()) return;
    if (transition_) finishTransition(true);
    auto self = shared_from_this();
    // Children added before loading may lack their parent link, so every push sets it again.
    for (auto& child : children_) child->parent_ = self;
    auto from = topViewController();
    // A controller still owned elsewhere leaves that parent before it joins this stack.
    if (vc->parent_.lock()) vc->removeFromParentViewController();
    vc->willMoveToParentViewController(self);
    children_.push_back(vc);
    vc->parent_ = self;
    vc->movingToParent_ = true;
    // With no view, or with nothing to slide from, there is no slide, so didMove is sent at once
    // rather than in finishTransition.
    if (!isViewLoaded() || !from) {
        if (isViewLoaded()) viewDidLoad();
        vc->didMoveToParentViewController(self);
        return;
    }
    startTransition(from, vc, {}, true, animated, false);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (transition_) finishTransition(true);
    if (children_.size() < 2) return nullptr;
    // Popping one controller is popping to the one below it; removed is ordered top first, so
    // front() is the former top.
    auto popped = popToViewController(children_[children_.size() - 2], animated);
    return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (transition_) finishTransition(true);
    if (children_.empty()) return {};
    return popToViewController(children_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    if (transition_) finishTransition(true);
    auto it = std::find(children_.begin(), children_.end(), vc);
    // A controller that is missing, or already on top, pops nothing.
    if (it == children_.end() || it + 1 == children_.end()) return {};
    // Example: for [A, B, C, D], popping to B gives removed = [D, C] and leaves [A, B].
    std::vector<std::shared_ptr<ViewController>> removed(children_.rbegin(), std::reverse_iterator(it + 1));
    auto from = children_.back();
    children_.erase(it + 1, children_.end());
    // Parent links stay until finishTransition, so the removed controllers still see this parent
    // while the slide runs.
    for (auto& r : removed) {
        r->willMoveToParentViewController(nullptr);
        r->movingFromParent_ = true;
    }
    if (!isViewLoaded()) {
        for (auto& r : removed) {
            r->parent_.reset();
            r->didMoveToParentViewController(nullptr);
        }
        return removed;
    }
    startTransition(from, vc, removed, false, animated, false);
    return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
    if (transition_) finishTransition(true);
    auto self = shared_from_this();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    // The controllers that are dropped, collected top first like popToViewController's list.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (std::find(vcs.begin(), vcs.end(), *it) == vcs.end()) removed.push_back(*it);
    // If the new top was already on the stack, the change slides as a pop; a new top slides in as
    // a push.
    bool wasInStack = !vcs.empty() && std::find(children_.begin(), children_.end(), vcs.back()) != children_.end();
    for (auto& vc : vcs)
        if (std::find(children_.begin(), children_.end(), vc) == children_.end()) vc->willMoveToParentViewController(self);
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    children_ = std::move(vcs);
    for (auto& child : children_) child->parent_ = self;
    auto to = topViewController();
    // No slide when nothing is loaded, the top is unchanged, or either end is empty: the views are
    // swapped in place and the dropped controllers are detached now.
    if (!isViewLoaded() || !to || to == from || !from) {
        for (auto& r : removed) {
            r->parent_.reset();
            r->didMoveToParentViewController(nullptr);
        }
        if (isViewLoaded()) {
            if (from && from != to && from->isViewLoaded()) from->view()->removeFromSuperview();
            if (to) {
                to->view()->setFrame(contentFrameFor(*to));
                if (!to->view()->isDescendantOf(*container_)) container_->addSubview(to->view());
            }
            refreshBar();
        }
        return;
    }
    // from goes first in removed; if it is still somewhere in the new stack, it is taken out again
    // and left attached.
    std::erase(removed, from);
    removed.insert(removed.begin(), from);
    if (std::find(children_.begin(), children_.end(), from) != children_.end()) removed.erase(removed.begin());
    startTransition(from, to, removed, !wasInStack, animated, false);
}

// --- transitions ----------------------------------------------------------------

void NavigationController::startTransition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                           std::vector<std::shared_ptr<ViewController>> removed, bool push,
                                           bool animated, bool interactive) {
    // Appearance calls are sent only while this controller is on screen or coming onto it.
    bool onScreen = appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing;
    unsigned id = nextTransitionId++;
    transition_ = std::make_unique<Transition>(Transition{from, to, std::move(removed), push, animated, interactive,
                                                          onScreen, id});
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    to->view();  // loads before the appearance calls, as the platform does
    if (auto d = delegate_.lock()) d->willShowViewController(*this, to, animated);
    if (onScreen) {
        from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    auto toView = to->view();
    auto fromView = from->view();
    Rect content = contentFrameFor(*to);
    double w = view_->bounds().width();
    // The starting frames are set outside any enclosing animation, so the slide begins from them
    // rather than animating into them.
    View::performWithoutAnimation([&] {
        if (push) {
            container_->insertSubviewAbove(toView, fromView);
            // A push starts the new view one width to the right; a pop starts it under the old one
            // at the parallax offset.
            toView->setFrame(animated ? content.offsetBy(w, 0) : content);
        } else {
            container_->insertSubviewBelow(toView, fromView);
            toView->setFrame(animated ? content.offsetBy(-w * kParallax, 0) : content);
        }
    });
    // The bar changes to the new top at the start of the slide.
    refreshBar();
    if (!animated) {
        finishTransition(true);
        return;
    }
    if (interactive) return;  // the edge pan moves the views
    std::weak_ptr<NavigationController> weak = self;
    // from's frame is captured here so its end position is an offset from where it is now.
    Rect fromContent = fromView->frame();
    View::animate(
        kTransitionDuration, 0, AnimationCurve::EaseInOut,
        [&] {
            toView->setFrame(content);
            // On a push the old view drifts left behind the new one; on a pop it leaves off the
            // right edge.
            fromView->setFrame(fromContent.offsetBy(push ? -w * kParallax : w, 0));
        },
        [weak, id](bool) {
            if (auto nav = weak.lock(); nav && nav->transition_ && nav->transition_->id == id)
                nav->finishTransition(true);
        });
}

void NavigationController::finishTransition(bool completed) {
    if (!transition_) return;
    // transition_ is cleared before any callback, so a push or pop made from within them starts
    // fresh instead of finishing this transition again.
    auto t = std::move(transition_);
    auto self = shared_from_this();
    if (completed) {
        if (t->from->isViewLoaded()) t->from->view()->removeFromSuperview();
        View::performWithoutAnimation([&] {
            t->to->view()->setFrame(contentFrameFor(*t->to));
            // from's frame is reset too, so its view is back in place if that controller is shown
            // again.
            if (t->from->isViewLoaded()) t->from->view()->setFrame(contentFrameFor(*t->from));
        });
        if (t->onScreen) {
            t->from->endAppearanceTransition();
            t->to->endAppearanceTransition();
        }
        for (auto& r : t->removed) {
            r->parent_.reset();
            r->didMoveToParentViewController(nullptr);
        }
        // Only a push attaches the arriving controller here; on a pop, `to` was already a child.
        if (t->push) t->to->didMoveToParentViewController(self);
        if (auto d = delegate_.lock()) d->didShowViewController(*this, t->to, t->animated);
    } else {
        // The swipe was let go early: the top controller stays.
        if (t->to->isViewLoaded()) t->to->view()->removeFromSuperview();
        View::performWithoutAnimation([&] { t->from->view()->setFrame(contentFrameFor(*t->from)); });
        if (t->onScreen) {
            // Each begin sent at the start is closed, and the reverse appearance is sent at once,
            // so from ends up appeared and to disappeared.
            t->to->beginAppearanceTransition(false, false);
            t->to->endAppearanceTransition();
            t->from->beginAppearanceTransition(true, false);
            t->from->endAppearanceTransition();
        }
        // removed is top first, so walking it backwards puts the controllers back bottom first:
        // [D, C] pushes C, then D.
        for (auto it = t->removed.rbegin(); it != t->removed.rend(); ++it) {
            children_.push_back(*it);
            (*it)->movingFromParent_ = false;
        }
        refreshBar();
    }
}

void NavigationController::handleEdgePan(GestureRecognizer& g) {
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    double w = view_->bounds().width();
    switch (g.state()) {
        case GestureRecognizer::State::Began: {
            // The top controller leaves the stack as soon as the pan begins; a cancelled release
            // puts it back in finishTransition.
            if (transition_ || children_.size() < 2) return;
            auto from = children_.back();
            children_.pop_back();
            from->willMoveToParentViewController(nullptr);
            from->movingFromParent_ = true;
            startTransition(from, children_.back(), {from}, false, true, true);
            break;
        }
        case GestureRecognizer::State::Changed: {
            if (!transition_ || !transition_->interactive) return;
            // Example: with w = 320 and dx = 160, the leaving view sits at +160 and the lower one
            // at -320 * 0.3 * 0.5 = -48.
            double dx = std::clamp(pan.translationInView(view_.get()).x, 0.0, w);
            View::performWithoutAnimation([&] {
                Rect f = contentFrameFor(*transition_->from), t = contentFrameFor(*transition_->to);
                transition_->from->view()->setFrame(f.offsetBy(dx, 0));
                transition_->to->view()->setFrame(t.offsetBy(-w * kParallax * (1 - dx / w), 0));
            });
            break;
        }
        case GestureRecognizer::State::Ended:
        case GestureRecognizer::State::Cancelled: {
            if (!transition_ || !transition_->interactive) return;
            double dx = std::clamp(pan.translationInView(view_.get()).x, 0.0, w);
            // A cancelled gesture always reverts; an ended one completes past half the width or
            // when moving right faster than 300.
            bool complete = g.state() == GestureRecognizer::State::Ended &&
                            (dx > w / 2 || pan.velocityInView(view_.get()).x > 300);
            // Clearing interactive makes later Changed events ignored while the release animation
            // runs.
            transition_->interactive = false;
            unsigned id = transition_->id;
            auto fromView = transition_->from->view(), toView = transition_->to->view();
            Rect f = contentFrameFor(*transition_->from), t = contentFrameFor(*transition_->to);
            // The duration scales with the distance still to travel: completing from dx = 240 of
            // 320 leaves 0.25, about 0.0875 s, and never less than a tenth of the full duration.
            double remaining = complete ? (w - dx) / w : dx / w;
            std::weak_ptr<NavigationController> weak =
                std::static_pointer_cast<NavigationController>(shared_from_this());
            View::animate(
                kTransitionDuration * std::max(0.1, remaining), 0, AnimationCurve::EaseOut,
                [&] {
                    fromView->setFrame(complete ? f.offsetBy(w, 0) : f);
                    toView->setFrame(complete ? t : t.offsetBy(-w * kParallax, 0));
                },
                [weak, id, complete](bool) {
                    if (auto nav = weak.lock(); nav && nav->transition_ && nav->transition_->id == id)
                        nav->finishTransition(complete);
                });
            break;
        }
        default: break;
    }
}

}  // namespace platform
