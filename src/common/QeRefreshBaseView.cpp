/*
 * Base of a pull-to-refresh view placed in a scroll view. It watches the list's content offset and
 * moves between Idle, Ready and Refreshing, plus Pending when asked to begin while off-window.
 * Each change goes to stateDidChange, and entering Refreshing calls beginRefreshingBlock_. The
 * list's own insets, without those added by other refresh views on it, are kept in initInset_ as
 * the ones to return to. The subviews are built in didConstruct, which must run before any layout
 * or setState, since both use them.
 */
#include "common/QeRefreshBaseView.h"

#include <cmath>

#include "platform/foundation/Localization.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using platform::Autoresizing;
using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kArrowImage = "QeRefresh.bundle/arrow";
// A grey level of 150 out of 255 for both labels.
const Color kTextGrey = Color::gray(150 / 255.0);

std::shared_ptr<platform::Label> makeLabel(double size) {
    auto label = std::make_shared<platform::Label>();
    label->setFont(platform::Font::boldSystem(size));
    label->setTextColor(kTextGrey);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    label->setAutoresizingMask(Autoresizing::FlexibleWidth);
    return label;
}

}  // namespace

// The view starts kHeight tall and zero wide. The flexible width lets the list stretch it, and
// placeParts waits for a real width.
QeRefreshBaseView::QeRefreshBaseView(int viewType) : View(Rect(0, 0, 0, kHeight)), viewType_(viewType) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    setBackgroundColor(Color::clear());
}

QeRefreshBaseView::~QeRefreshBaseView() = default;

void QeRefreshBaseView::didConstruct() {
    statusLabel_ = makeLabel(13);
    lastUpdateTimeLabel_ = makeLabel(12);
    arrowImage_ = std::make_shared<platform::ImageView>(platform::Image::named(kArrowImage, {15, 40}));
    arrowImage_->sizeToFit();
    arrowImage_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin);
    activityView_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicator::Style::Gray);
    // The indicator takes the arrow's size and margins so that it shows in the arrow's place.
    // placeParts puts both at the same centre.
    activityView_->setFrame(arrowImage_->bounds());
    activityView_->setAutoresizingMask(arrowImage_->autoresizingMask());
    addSubview(statusLabel_);
    addSubview(lastUpdateTimeLabel_);
    addSubview(arrowImage_);
    addSubview(activityView_);
    setState(QeRefreshStateIdle);
}

void QeRefreshBaseView::placeParts() {
    double width = bounds().width();
    // Until the list gives a width, the parts keep the frames they have.
    if (width == 0) return;
    statusLabel_->setFrame(Rect(0, 5, width, 20));
    lastUpdateTimeLabel_->setFrame(Rect(0, 30, width, 20));
    // For a width of 320, the arrow centre is at x 60, left of the middle, and halfway down the
    // view.
    arrowImage_->setCenter({width / 2 - 100, kHeight / 2});
    activityView_->setCenter(arrowImage_->center());
}

void QeRefreshBaseView::layoutSubviews() {
    View::layoutSubviews();
    placeParts();
    auto sv = scrollView();
    // The list's insets are read once per list, at the first layout with one. A Pending start from
    // beginRefreshing only turns into Refreshing after this.
    if (hasInitInset_ || !sv) return;
    initInset_ = listOwnInset();
    contentSizeDidChange();
    hasInitInset_ = true;
    if (state_ == QeRefreshStatePending) setState(QeRefreshStateRefreshing);
}

void QeRefreshBaseView::setScrollView(const std::shared_ptr<platform::ScrollView>& scrollView) {
    // Moving into the new list first: leaving the old one makes the view
    // forget what it follows, which must not undo what is set up below.
    if (scrollView) scrollView->addSubview(shared_from_this());
    // The old list's observer is dropped even when the new list is null. The view then stops
    // following anything.
    offsetToken_.reset();
    scrollView_ = scrollView;
    hasInitInset_ = false;  // the new list's insets are read at the next layout
    if (!scrollView) return;
    // The observer holds the view weakly, so the list does not keep a removed refresh view alive.
    std::weak_ptr<QeRefreshBaseView> weak = std::static_pointer_cast<QeRefreshBaseView>(shared_from_this());
    offsetToken_ = scrollView->observeContentOffset([weak](platform::ScrollView&) {
        if (auto self = weak.lock()) self->contentOffsetDidChange();
    });
}

void QeRefreshBaseView::free() {
    offsetToken_.reset();
    sizeToken_.reset();
}

void QeRefreshBaseView::didMoveToSuperview() {
    // Taken out of the list: stop following it.
    if (superview()) return;
    // Both observer tokens are dropped, and scrollView_ is reset. A later setScrollView reads the
    // insets afresh.
    free();
    scrollView_.reset();
}

// For example, a list whose top inset is 124, with another refresh view on it that added 60, gives
// 64 as the list's own top.
platform::EdgeInsets QeRefreshBaseView::listOwnInset() const {
    auto sv = scrollView();
    if (!sv) return {};
    platform::EdgeInsets own = sv->contentInset();
    for (const auto& sub : sv->subviews()) {
        auto other = std::dynamic_pointer_cast<QeRefreshBaseView>(sub);
        if (!other || other.get() == this || other->scrollView() != sv) continue;
        own.top -= other->addedInset_.top;
        own.left -= other->addedInset_.left;
        own.bottom -= other->addedInset_.bottom;
        own.right -= other->addedInset_.right;
    }
    return own;
}

bool QeRefreshBaseView::isInteractive() const {
    // Views faded to 0.01 or less count as gone and ignore dragging.
    return isUserInteractionEnabled() && alpha() > 0.01 && !isHidden();
}

int QeRefreshBaseView::totalDataCount() const {
    auto table = std::dynamic_pointer_cast<platform::TableView>(scrollView());
    // A list that is no table view reports 0.
    return table ? table->totalRowCount() : 0;
}

void QeRefreshBaseView::contentOffsetDidChange() {
    auto sv = scrollView();
    if (!sv || !isInteractive() || state_ == QeRefreshStateRefreshing) return;
    // The offset is multiplied by viewType_ so that one comparison serves the direction the view
    // sits in. For example, a viewType_ of -1 and an offset of -80 give 80.
    double offset = sv->contentOffset().y * viewType_;
    double valid = validY();
    if (offset <= valid) return;
    if (sv->isDragging()) {
        // Past validY plus kHeight while dragging gives Ready, and back within it gives Idle.
        // Refreshing starts only when the finger is lifted in Ready.
        if (state_ == QeRefreshStateReady && offset <= valid + kHeight) setState(QeRefreshStateIdle);
        else if (state_ == QeRefreshStateIdle && offset > valid + kHeight) setState(QeRefreshStateReady);
    } else if (state_ == QeRefreshStateReady) {
        setState(QeRefreshStateRefreshing);  // the finger was lifted past the threshold
    }
}

void QeRefreshBaseView::beginRefreshing() {
    // On screen, refreshing starts now. Off-window, the state is only marked Pending until a
    // layout with a list.
    if (window()) {
        setState(QeRefreshStateRefreshing);
    } else if (state_ != QeRefreshStateRefreshing) {
        state_ = QeRefreshStatePending;
        // A view laid out before has no first layout left to wait for: the
        // next layout pass takes the place of one.
        if (hasInitInset_) {
            hasInitInset_ = false;
            setNeedsLayout();
        }
    }
}

void QeRefreshBaseView::setState(QeRefreshState state) {
    // stateSet_ lets the first setState(Idle) from didConstruct run its setup even if state_
    // already holds Idle.
    if (stateSet_ && state == state_) return;
    QeRefreshState old = state_;
    // Keep insets the owner set in the meantime as the ones to return to.
    if (old != QeRefreshStateRefreshing)
        if (scrollView()) initInset_ = listOwnInset();
    if (state == QeRefreshStateRefreshing) {
        activityView_->startAnimating();
        arrowImage_->setHidden(true);
        // The arrow's rotation is cleared while it is hidden, so it shows unturned when Idle
        // brings it back.
        arrowImage_->setTransform(platform::AffineTransform::identity());
    } else if (state == QeRefreshStateIdle) {
        arrowImage_->setHidden(false);
        activityView_->stopAnimating();
    }
    state_ = state;
    stateSet_ = true;
    stateDidChange(state, old);
    if (state == QeRefreshStateRefreshing && beginRefreshingBlock_) {
        // The block may release the last owner of this view, for example by removing it. The view
        // is kept until setState returns.
        auto keepAlive = shared_from_this();
        beginRefreshingBlock_(*this);
    }
}

void QeRefreshBaseView::setStatusText(const char* key) {
    // The text shown is the localized string for key, not the key itself.
    statusLabel_->setText(platform::Localization::shared().string(key));
}

void QeRefreshBaseView::setArrowTurned(bool turned) {
    // Turned means a half turn of the arrow, pi radians.
    arrowImage_->setTransform(turned ? platform::AffineTransform::rotation(M_PI)
                                     : platform::AffineTransform::identity());
}
