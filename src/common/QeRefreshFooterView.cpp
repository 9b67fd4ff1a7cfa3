/*
 * The pull-up footer follows its list: the base attaches it, and this class also watches the
 * content size so it can stay under the content. It sits at the content's bottom, or at the
 * visible area's bottom when the content is shorter. State changes from the base land in
 * stateDidChange. There the footer rewrites the list's bottom inset and records in addedInset_ how
 * much of that inset it added. endRefreshing only schedules the return to Idle, so the inset
 * change and its animation happen later on the main queue.
 */
#include "common/QeRefreshFooterView.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"

using platform::Rect;

QeRefreshFooterView::QeRefreshFooterView(platform::ConstructionKey) : QeRefreshBaseView(1) {}

void QeRefreshFooterView::didConstruct() {
    QeRefreshBaseView::didConstruct();
    // The footer shows its status only.
    lastUpdateTimeLabel()->removeFromSuperview();
}

void QeRefreshFooterView::setScrollView(const std::shared_ptr<platform::ScrollView>& scrollView) {
    // After the base has moved the view into the list (leaving the old one
    // drops every observation).
    QeRefreshBaseView::setScrollView(scrollView);
    // Drops any observation of the previous list before watching the new one.
    sizeToken_.reset();
    if (scrollView) {
        // The observer holds the footer weakly, so the list's observation does not keep the footer
        // alive, and a footer already gone is not called.
        std::weak_ptr<QeRefreshFooterView> weak = std::static_pointer_cast<QeRefreshFooterView>(shared_from_this());
        sizeToken_ = scrollView->observeContentSize([weak](platform::ScrollView&) {
            if (auto self = weak.lock()) self->contentSizeDidChange();
        });
    }
    // Placed right away, without waiting for the first content-size change.
    adjustFrame();
}

void QeRefreshFooterView::endRefreshing() {
    std::weak_ptr<QeRefreshFooterView> weak = std::static_pointer_cast<QeRefreshFooterView>(shared_from_this());
    // Idle comes kEndDelaySeconds after the report, and never on the caller's stack; a footer
    // freed meanwhile is skipped by the weak lock.
    platform::DispatchQueue::main()->afterSeconds(kEndDelaySeconds, [weak] {
        if (auto self = weak.lock()) self->setState(QeRefreshStateIdle);
    });
}

void QeRefreshFooterView::placeParts() {
    QeRefreshBaseView::placeParts();
    double width = bounds().width();
    // A footer not yet sized has nothing to centre the label in.
    if (width == 0) return;
    statusLabel()->setCenter({width / 2, kHeight / 2});
}

double QeRefreshFooterView::breakY() const {
    auto sv = scrollView();
    if (!sv) return 0;
    // Example: content 1000 high, list 600 high, insets top 64 and bottom 0: 1000 − (600 − 0 − 64)
    // = 464.
    return sv->contentSize().height - (sv->bounds().height() - initInset_.bottom - initInset_.top);
}

// With those numbers: 464 − 64 = 400; when the content fits, breakY counts as 0 and this is −64.
double QeRefreshFooterView::validY() const { return std::max(breakY(), 0.0) - initInset_.top; }

void QeRefreshFooterView::contentSizeDidChange() {
    // The frame is only moved while the footer is interactive.
    if (isInteractive()) adjustFrame();
}

void QeRefreshFooterView::adjustFrame() {
    auto sv = scrollView();
    if (!sv) return;
    double visible = sv->bounds().height() - initInset_.top - initInset_.bottom;
    // Example: content 300 high in a list 600 high with no insets puts the footer at y = 600, not
    // right after the rows.
    double y = std::max(sv->contentSize().height, visible);
    setFrame(Rect(0, y, sv->bounds().width(), kHeight));
}

void QeRefreshFooterView::stateDidChange(QeRefreshState state, QeRefreshState old) {
    auto sv = scrollView();
    platform::EdgeInsets init = initInset_;
    auto insetBottom = [&](double bottom) {
        if (!sv) return;
        auto inset = sv->contentInset();
        inset.bottom = bottom;
        // Resets every side, so only the bottom difference is recorded; it is 0 whenever the inset
        // goes back to init.bottom.
        addedInset_ = {};
        addedInset_.bottom = bottom - init.bottom;
        sv->setContentInset(inset);
    };
    switch (state) {
        case QeRefreshStateReady:
            setStatusText("label_let_refresh");
            View::animate(kAnimationSeconds, [&] {
                setArrowTurned(false);
                insetBottom(init.bottom);
            });
            break;
        case QeRefreshStateIdle: {
            setStatusText("label_pull_more");
            auto change = [&] {
                setArrowTurned(true);
                insetBottom(init.bottom);
            };
            // Holds the offset only when loading just ended, the content overflows the visible
            // area, and the row count differs from when loading began; otherwise the inset goes
            // back with an animation.
            if (sv && old == QeRefreshStateRefreshing && breakY() > 0 && totalDataCount() != lastRefreshCount_) {
                // New rows arrived: keep the list where the user left it.
                platform::Point held = sv->contentOffset();
                View::performWithoutAnimation(change);
                sv->setContentOffset(held);
            } else {
                View::animate(kAnimationSeconds, change);
            }
            break;
        }
        case QeRefreshStateRefreshing: {
            // Taken before loading, so Idle can tell whether rows arrived.
            lastRefreshCount_ = totalDataCount();
            setStatusText("label_loading_data");
            setArrowTurned(true);
            double gap = breakY();
            // When the content is shorter than the visible area, the inset also covers the gap so
            // the footer can be scrolled into view. Example: breakY −300, init.bottom 0 gives 64 +
            // 0 + 300 = 364.
            View::animate(kAnimationSeconds, [&] { insetBottom(kHeight + init.bottom + (gap < 0 ? -gap : 0)); });
            break;
        }
        case QeRefreshStatePending:
            break;
    }
}
