#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

enum QeRefreshState {
    QeRefreshStateReady = 1,       // dragged past the threshold: letting go refreshes
    QeRefreshStateIdle = 2,        // at rest
    QeRefreshStateRefreshing = 3,  // loading
    QeRefreshStatePending = 4,     // asked to refresh before the first layout
};

// What the pull-down header and the pull-up footer of a paged list share:
// following the list's scrolling, the four states, the arrow and spinner,
// and the block that starts loading. The view is attached to (and becomes a
// subview of) a scroll view it observes but does not own.
class QeRefreshBaseView : public platform::View {
public:
    using Block = std::function<void(QeRefreshBaseView&)>;

    static constexpr double kHeight = 64;  // height, drag threshold and the inset kept while loading
    static constexpr double kAnimationSeconds = 0.25;

    ~QeRefreshBaseView() override;

    // Attaches to scrollView (weakly) and starts following it.
    virtual void setScrollView(const std::shared_ptr<platform::ScrollView>& scrollView);
    std::shared_ptr<platform::ScrollView> scrollView() const { return scrollView_.lock(); }
    void setBeginRefreshingBlock(Block block) { beginRefreshingBlock_ = std::move(block); }
    // Starts loading from code; before the view has been laid out it waits
    // for the first layout.
    void beginRefreshing();
    // The owner's report that loading has ended, well or not.
    virtual void endRefreshing() = 0;
    // Stops following the scroll view (owners send it when they go).
    virtual void free();

    QeRefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == QeRefreshStateRefreshing; }
    platform::EdgeInsets scrollViewInitInset() const { return initInset_; }
    const std::shared_ptr<platform::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<platform::Label>& lastUpdateTimeLabel() const { return lastUpdateTimeLabel_; }
    const std::shared_ptr<platform::ImageView>& arrowImage() const { return arrowImage_; }
    const std::shared_ptr<platform::ActivityIndicator>& activityView() const { return activityView_; }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

protected:
    // viewType: -1 for the header, 1 for the footer (the sign that turns the
    // scroll offset into "how far past my edge").
    explicit QeRefreshBaseView(int viewType);
    // Adds the parts.
    void didConstruct() override;

    void setState(QeRefreshState state);
    // The subclass's part of a state change; runs after the common part.
    virtual void stateDidChange(QeRefreshState state, QeRefreshState old) = 0;
    // How far past its edge the list must be dragged before anything shows.
    virtual double validY() const = 0;
    virtual void contentSizeDidChange() {}
    // Rows in the attached list (tables only; other scroll views have none).
    int totalDataCount() const;
    bool isInteractive() const;
    void setStatusText(const char* key);
    void setArrowTurned(bool turned);
    virtual void placeParts();

    // The list's insets as its owner set them: the current ones less what a
    // refresh view of the same list added while it loads (a header that
    // loads as the list opens must not become the footer's own inset).
    platform::EdgeInsets listOwnInset() const;

    std::weak_ptr<platform::ScrollView> scrollView_;
    platform::EdgeInsets initInset_;
    // What this view has added to the list's insets while it loads; none at rest.
    platform::EdgeInsets addedInset_;
    bool hasInitInset_ = false;
    std::shared_ptr<platform::ObserverToken> sizeToken_;

private:
    void contentOffsetDidChange();

    int viewType_;
    QeRefreshState state_ = QeRefreshStateIdle;
    bool stateSet_ = false;
    Block beginRefreshingBlock_;
    std::shared_ptr<platform::Label> statusLabel_;
    std::shared_ptr<platform::Label> lastUpdateTimeLabel_;
    std::shared_ptr<platform::ImageView> arrowImage_;
    std::shared_ptr<platform::ActivityIndicator> activityView_;
    std::shared_ptr<platform::ObserverToken> offsetToken_;
};
