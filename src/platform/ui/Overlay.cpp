#include "platform/ui/Overlay.h"

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

Overlay::Overlay(Private, Rect frame, Mode mode)
    : View(frame), mode_(mode), title_(std::make_shared<Label>()), detail_(std::make_shared<Label>()) {
    detail_->setNumberOfLines(0);
    if (mode == Mode::Progress) setBackgroundColor(Color::gray(0, 0.3));
}

std::shared_ptr<Overlay> Overlay::showOn(const std::shared_ptr<View>& view, Mode mode, bool animated) {
    Rect frame = view ? view->bounds() : Rect{};
    auto overlay = std::make_shared<Overlay>(Private{}, frame, mode);
    overlay->addSubview(overlay->title_);
    overlay->addSubview(overlay->detail_);
    if (view) view->addSubview(overlay);
    overlay->showing_ = true;
    if (!animated) return overlay;
    overlay->setAlpha(0);
    std::weak_ptr<Overlay> weak = overlay;
    DispatchQueue::main()->afterSeconds(kAnimationDuration, [weak] {
        if (auto self = weak.lock(); self && self->showing_) self->setAlpha(1);
    });
    return overlay;
}

void Overlay::hide(bool animated, std::function<void()> done) {
    showing_ = false;
    auto finish = [self = std::static_pointer_cast<Overlay>(shared_from_this()), done = std::move(done)] {
        self->setAlpha(0);
        self->removeFromSuperview();
        if (done) done();
    };
    if (!animated) {
        finish();
        return;
    }
    DispatchQueue::main()->afterSeconds(kAnimationDuration, std::move(finish));
}

}  // namespace platform
