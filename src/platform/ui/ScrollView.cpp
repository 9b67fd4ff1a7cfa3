/*
 * Moves the bounds origin over a larger content in response to a pan, the bounce and paging
 * settings, and calls from code. Every offset change goes through applyOffset and then
 * notifyOffset, which tells the subclass hook, the registered observers and the delegate, in that
 * order. A drag runs beginDragging, then dragBy once per pan update, then endDragging. Each dragBy
 * places the offset at the drag's start offset minus the finger's total translation. The Observers
 * list is held through a shared pointer, so a token outliving the view can tell the list is gone.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/PanGestureRecognizer.h"

namespace platform {

namespace {
constexpr double kScrollAnimation = 0.3;
}

// Offset and size observers share one list, told apart by the size flag. Ids come from nextId,
// which starts at 1 and only grows, so removing by id takes out exactly one entry.
struct ScrollView::Observers {
    struct Entry {
        std::uint64_t id;
        bool size;
        std::function<void(ScrollView&)> fn;
    };
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;

    // Copies the matching callbacks before calling any of them, so an observer that drops its
    // token or adds another during the call does not disturb the loop over entries.
    void run(ScrollView& view, bool size) {
        std::vector<std::function<void(ScrollView&)>> due;
        for (const auto& e : entries)
            if (e.size == size) due.push_back(e.fn);
        for (auto& fn : due) fn(view);
    }
};

namespace {
// Removes its observer when destroyed, but only while the observer list still exists; the owner is
// locked before remove_ runs.
class ScrollObserverToken : public ObserverToken {
public:
    ScrollObserverToken(std::weak_ptr<void> owner, std::function<void()> remove)
        : owner_(std::move(owner)), remove_(std::move(remove)) {}
    ~ScrollObserverToken() override {
        if (owner_.lock()) remove_();
    }

private:
    std::weak_ptr<void> owner_;
    std::function<void()> remove_;
};
}  // namespace

ScrollView::ScrollView(Rect frame)
    : View(frame), pan_(std::make_shared<PanGestureRecognizer>()), observers_(std::make_shared<Observers>()) {
    setClipsToBounds(true);
    // The action reads the view the recognizer is attached to, so it does nothing unless that view
    // is a ScrollView. The translation is the total since the pan began, so Began, Changed and
    // Ended all pass it straight to dragBy. Ended and Cancelled apply the last position before
    // endDragging settles the offset.
    pan_->addAction([](GestureRecognizer& g) {
        auto self = std::dynamic_pointer_cast<ScrollView>(g.view());
        if (!self) return;
        auto& pan = static_cast<PanGestureRecognizer&>(g);
        Point t = pan.translationInView(nullptr);
        switch (g.state()) {
            case GestureRecognizer::State::Began:
                self->beginDragging();
                self->dragBy(t);
                break;
            case GestureRecognizer::State::Changed: self->dragBy(t); break;
            case GestureRecognizer::State::Ended:
            case GestureRecognizer::State::Cancelled:
                self->dragBy(t);
                self->endDragging();
                break;
            default: break;
        }
    });
}

ScrollView::~ScrollView() = default;

// Adds the pan only when it is not already on this view, so the calls from didMoveToSuperview and
// layoutSubviews never add it twice.
void ScrollView::attachPan() {
    if (pan_->view().get() != this) addGestureRecognizer(pan_);
}

void ScrollView::didMoveToSuperview() { attachPan(); }

void ScrollView::layoutSubviews() {
    attachPan();
    View::layoutSubviews();
}

void ScrollView::setScrollEnabled(bool e) {
    scrollEnabled_ = e;
    pan_->setEnabled(e);
}

void ScrollView::setContentSize(Size size) {
    // An unchanged size returns early, so size observers hear only of real changes.
    if (size == contentSize_) return;
    contentSize_ = size;
    observers_->run(*this, true);
}

void ScrollView::setContentInset(EdgeInsets inset) {
    contentInset_ = inset;
    // Smaller insets leave no room for an offset past them: unless a finger
    // holds the content, it settles back inside (a refresh header that
    // finished hides again this way).
    if (!dragging_) {
        Point here = contentOffset();
        Point rest = clampedOffset(here);
        if (rest != here) applyOffset(rest);
    }
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// The largest offset is the content size plus the far inset minus the bounds size, never below the
// minimum. With content height 1000, bottom inset 0 and bounds height 400, the maximum y is 600.
// With content height 200 it would be -200, so it becomes the minimum, -top inset.
Point ScrollView::maximumContentOffset() const {
    Point lo = minimumContentOffset();
    Rect b = bounds();
    return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width()),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height())};
}

Point ScrollView::clampedOffset(Point offset) const {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

void ScrollView::applyOffset(Point offset) {
    if (offset == contentOffset()) return;
    Rect b = bounds();
    setBounds(Rect(offset.x, offset.y, b.width(), b.height()));
    notifyOffset();
}

// Moves dragStartOffset_ by the same amount. The next dragBy computes from that start, so the
// shift survives a drag in progress instead of snapping back.
void ScrollView::shiftContent(double dy) {
    if (dy == 0) return;
    dragStartOffset_.y += dy;
    Point here = contentOffset();
    applyOffset({here.x, here.y + dy});
}

void ScrollView::notifyOffset() {
    contentOffsetDidChange();
    observers_->run(*this, false);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        applyOffset(offset);
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(kScrollAnimation, [&] { applyOffset(offset); }, [weak](bool) {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
    });
}

// Takes the smallest move that shows the rect. With bounds y 100 and height 400 (max 500), a rect
// from 450 to 550 gives a target of 550 - 400 = 150. When the rect is taller than the bounds, the
// minY check runs last and wins, so the rect's top shows. The target is then clamped into range.
void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
    Rect b = bounds();
    Point target = b.origin;
    if (rect.maxX() > b.maxX()) target.x = rect.maxX() - b.width();
    if (rect.minX() < target.x) target.x = rect.minX();
    if (rect.maxY() > b.maxY()) target.y = rect.maxY() - b.height();
    if (rect.minY() < target.y) target.y = rect.minY();
    target = clampedOffset(target);
    if (target != b.origin) setContentOffset(target, animated);
}

bool ScrollView::scrollToTop() {
    if (!scrollsToTop_) return false;
    auto d = delegate();
    if (d && !d->scrollViewShouldScrollToTop(*this)) return false;
    // The top is the minimum y, -top inset. It is set without animation and keeps x.
    setContentOffset({contentOffset().x, -contentInset_.top}, false);
    if (d) d->scrollViewDidScrollToTop(*this);
    return true;
}

void ScrollView::beginDragging() {
    // A second Began during a drag does not reset the start offset.
    if (dragging_) return;
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    lastTranslation_ = {};
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragBy(Point t) {
    if (!dragging_) return;
    // The translation is recorded even when a subclass keeps the drag, so dragDidEnd still gets
    // the final one.
    lastTranslation_ = t;
    if (!shouldScrollForDrag(t)) return;
    Rect b = bounds();
    // An axis moves only when its content plus both insets exceeds the bounds, or when
    // always-bounce is set for it; otherwise it stays at its start offset.
    bool canX = alwaysBounceHorizontal_ || contentSize_.width + contentInset_.left + contentInset_.right > b.width();
    bool canY = alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > b.height();
    Point target{canX ? dragStartOffset_.x - t.x : dragStartOffset_.x, canY ? dragStartOffset_.y - t.y : dragStartOffset_.y};
    if (!bounces_) target = clampedOffset(target);
    applyOffset(target);
}

Point ScrollView::pagedOffset(Point offset) const {
    Rect b = bounds();
    // Pages are counted from the drag's start, rounded to a whole page. With a width of 320 and a
    // start of 0, an offset of 120 gives trunc(0.375) = 0 pages and a rest of 120 > 106.7, so the
    // result is 320. An offset of 100 stays at 0. Negative moves turn back the same way.
    auto page = [](double value, double start, double size) {
        if (size <= 0) return value;
        double moved = value - start;
        // A third of a page is enough to turn it, in either direction.
        double pages = std::trunc(moved / size);
        double rest = moved - pages * size;
        if (rest > size / 3) pages += 1;
        else if (rest < -size / 3) pages -= 1;
        return std::round(start / size) * size + pages * size;
    };
    return {page(offset.x, dragStartOffset_.x, b.width()), page(offset.y, dragStartOffset_.y, b.height())};
}

void ScrollView::endDragging() {
    if (!dragging_) return;
    dragging_ = false;
    Point here = contentOffset();
    Point rest = clampedOffset(pagingEnabled_ ? pagedOffset(here) : here);
    // willMove is decided before observers run and is what the delegate is told. That flag alone
    // decides whether DidEndDecelerating follows.
    bool willMove = rest != here;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willMove);
    dragDidEnd(lastTranslation_);
    // Observers see the lifted finger where it left the content before it
    // settles (a refresh header decides here); they may change the insets.
    notifyOffset();
    // Recomputed because the observers told above may have changed the insets, and so the range.
    here = contentOffset();
    rest = clampedOffset(pagingEnabled_ ? pagedOffset(here) : here);
    applyOffset(rest);
    if (willMove)
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
}

std::shared_ptr<ObserverToken> ScrollView::observeContentOffset(std::function<void(ScrollView&)> observer) {
    auto id = observers_->nextId++;
    observers_->entries.push_back({id, false, std::move(observer)});
    std::weak_ptr<Observers> weak = observers_;
    return std::make_shared<ScrollObserverToken>(weak, [weak, id] {
        if (auto o = weak.lock()) std::erase_if(o->entries, [id](const auto& e) { return e.id == id; });
    });
}

std::shared_ptr<ObserverToken> ScrollView::observeContentSize(std::function<void(ScrollView&)> observer) {
    auto id = observers_->nextId++;
    observers_->entries.push_back({id, true, std::move(observer)});
    std::weak_ptr<Observers> weak = observers_;
    return std::make_shared<ScrollObserverToken>(weak, [weak, id] {
        if (auto o = weak.lock()) std::erase_if(o->entries, [id](const auto& e) { return e.id == id; });
    });
}

}  // namespace platform
