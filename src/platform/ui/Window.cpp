/*
 * Keeps the window at the root of the view tree. A process-wide weak slot records the key window,
 * and the root view controller's view fills the bounds. That controller gets appearance callbacks
 * only while the window is visible. Touches go through one TouchDispatcher that the window owns
 * for its lifetime. makeKeyAndVisible needs the window to be held by a shared_ptr, since it calls
 * shared_from_this.
 */
#include "platform/ui/Window.h"

#include "platform/foundation/LongMainThreadWait.h"

#include <vector>

#include "platform/foundation/Device.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {
// The key window, as the platform's application object would know it. Held
// weakly: the program (or test) owns its window.
std::weak_ptr<Window>& keyWindowSlot() {
    // A function-local static, built on first use, so any window may read or set it during static
    // initialisation.
    static std::weak_ptr<Window> key;
    return key;
}
}  // namespace

Window::Window() : Window(Rect(0, 0, Device::screenWidth(), Device::screenHeight())) {}

Window::Window(Rect frame) : View(frame), touches_(std::make_unique<TouchDispatcher>(*this)) {}

Window::~Window() = default;

std::shared_ptr<Window> Window::keyWindow() { return keyWindowSlot().lock(); }

bool Window::isKeyWindow() const { return keyWindowSlot().lock().get() == this; }

void Window::makeKeyAndVisible() {
    keyWindowSlot() = std::static_pointer_cast<Window>(shared_from_this());
    setHidden(false);
    // Only the first call makes the root appear; later calls just make the window key again and
    // unhide it.
    if (visible_) return;
    visible_ = true;
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == root_) return;
    auto old = root_;
    // The old root's disappearance brackets its view leaving the tree: begin before removal, end
    // after.
    if (old && visible_) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (old && visible_) old->endAppearanceTransition();
    root_ = std::move(vc);
    if (!root_) return;
    auto v = root_->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    if (visible_) root_->beginAppearanceTransition(true, false);
    // Index 0 puts the root view behind every other subview, such as overlays already on the
    // window.
    insertSubview(v, 0);
    if (visible_) root_->endAppearanceTransition();
}

// A touch is handled in the main loop's turn, between two runs of its
// tasks: what the handler waits for holds the window that turn.
void Window::touchDown(Point p) {
    LongMainThreadWait::InTurn turn;
    touches_->down(p);
}
void Window::touchMove(Point p) {
    LongMainThreadWait::InTurn turn;
    touches_->move(p);
}
void Window::touchUp(Point p) {
    LongMainThreadWait::InTurn turn;
    touches_->up(p);
}
void Window::touchCancel() {
    LongMainThreadWait::InTurn turn;
    touches_->cancel();
}
bool Window::isTouching() const { return touches_->active(); }

void Window::layoutSubviews() {}

void Window::didAddSubview(const std::shared_ptr<View>& added) {
    // Adding a text overlay needs no reordering. After any other subview is added, every text
    // overlay is brought back to the front in its current order, so the new view lies beneath
    // them.
    if (auto overlay = std::dynamic_pointer_cast<Overlay>(added); overlay && overlay->mode() == Overlay::Mode::Text)
        return;
    std::vector<std::shared_ptr<View>> messages;
    for (const auto& sub : subviews())
        if (auto overlay = std::dynamic_pointer_cast<Overlay>(sub); overlay && overlay->mode() == Overlay::Mode::Text)
            messages.push_back(sub);
    for (const auto& message : messages) bringSubviewToFront(message);
}

}  // namespace platform
