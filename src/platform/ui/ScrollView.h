#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/View.h"

namespace platform {

class PanGestureRecognizer;
class ScrollView;

// Told about scrolling; every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

// A view whose bounds origin (the content offset) moves over a larger
// content. A pan drags the content; the offset follows the finger one to one.
// With bounces on, a drag may pull the content past its edges (pull-to-
// refresh lives there) and the offset settles back inside the range the
// moment the finger lifts; with bounces off a drag stops at the edges.
// There is no momentum: what the finger leaves is where the content stays.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets inset);

    // The offsets the content rests between.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    Point clampedOffset(Point offset) const;

    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool p) { pagingEnabled_ = p; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }

    bool isDragging() const { return dragging_; }
    bool isTracking() const { return dragging_; }
    bool isDecelerating() const { return false; }

    // Scrolls as little as needed to show rect (content coordinates).
    void scrollRectToVisible(Rect rect, bool animated);
    // The status-bar tap: back to the top when scrollsToTop and the delegate agree.
    bool scrollToTop();

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

    // Observers of the content offset and the content size, for views that
    // follow the scrolling (refresh headers) besides the one delegate. The
    // observation lasts as long as the token.
    [[nodiscard]] std::shared_ptr<ObserverToken> observeContentOffset(std::function<void(ScrollView&)> observer);
    [[nodiscard]] std::shared_ptr<ObserverToken> observeContentSize(std::function<void(ScrollView&)> observer);

    // The drag as the pan reports it, also usable directly: translation is
    // how far the finger has moved since the drag began (window points).
    void beginDragging();
    void dragBy(Point translation);
    void endDragging();

    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    void didMoveToSuperview() override;
    void layoutSubviews() override;

protected:
    // Subclasses see every offset change (a table fills newly visible rows).
    virtual void contentOffsetDidChange() {}
    // Moves the content by dy (offset and a finger's drag origin together),
    // for a subclass whose content above the visible part changed height
    // and which keeps what is on screen where it is.
    void shiftContent(double dy);
    // Called during a drag before the offset moves; a subclass may keep the
    // translation for itself (a table's horizontal swipe on a row).
    virtual bool shouldScrollForDrag(Point translation) { (void)translation; return true; }
    virtual void dragDidEnd(Point translation) { (void)translation; }

private:
    struct Observers;
    void attachPan();
    void applyOffset(Point offset);
    void notifyOffset();
    Point pagedOffset(Point offset) const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool scrollsToTop_ = true;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool dragging_ = false;
    Point dragStartOffset_;
    Point lastTranslation_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<Observers> observers_;
};

}  // namespace platform
