/*
 * The pull-down header sits just above the list's content. It shows when the list last finished a
 * refresh. With a tag, that time is read from the user defaults when the header is attached, and
 * written back each time it changes. State changes rewrite the list's top inset: while loading,
 * the inset grows by kHeight, and addedInset_ records that growth. When loading ends, the refresh
 * time is set to the current time, and then the time label is rebuilt.
 */
#include "common/QeRefreshHeaderView.h"

#include "common/TimeUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

using platform::Rect;

namespace {

// Puts text in place of the format's "%@" (the table's texts carry one).
std::string fill(const std::string& format, const std::string& text) {
    // Example: a format of "X %@ Y" and a text of "T" give "X T Y". With no "%@", the text is
    // appended after a space, or returned alone when the format is empty.
    auto at = format.find("%@");
    if (at == std::string::npos) return format.empty() ? text : format + " " + text;
    return format.substr(0, at) + text + format.substr(at + 2);
}

}  // namespace

QeRefreshHeaderView::QeRefreshHeaderView(platform::ConstructionKey, std::optional<std::string> tag)
    : QeRefreshBaseView(-1), tag_(std::move(tag)) {}

std::string QeRefreshHeaderView::defaultsKey(const std::string& tag) {
    return std::string(kDefaultsKeyPrefix) + tag;
}

void QeRefreshHeaderView::setScrollView(const std::shared_ptr<platform::ScrollView>& scrollView) {
    QeRefreshBaseView::setScrollView(scrollView);
    if (!scrollView) return;
    // Placed kHeight above the content's origin, so it shows only when the list is pulled down
    // past its top.
    setFrame(Rect(0, -kHeight, scrollView->bounds().width(), kHeight));
    // Cleared first so that a header without a tag, or with nothing stored, shows no earlier
    // list's time; only a stored number is taken.
    lastUpdateTime_.reset();
    if (tag_) {
        auto stored = platform::UserDefaults::standard().objectForKey(defaultsKey(*tag_));
        if (stored && stored->is_number()) lastUpdateTime_ = stored->get<double>();
    }
    // With no known time this leaves the label's text as it is.
    updateTimeLabel();
}

void QeRefreshHeaderView::endRefreshing() {
    std::weak_ptr<QeRefreshHeaderView> weak = std::static_pointer_cast<QeRefreshHeaderView>(shared_from_this());
    // Idle comes on the next pass of the main queue, not on the caller's stack, and with no delay,
    // unlike the footer.
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->setState(QeRefreshStateIdle);
    });
}

void QeRefreshHeaderView::setLastUpdateTime(double secondsSince1970) {
    lastUpdateTime_ = secondsSince1970;
    if (tag_) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setObject(defaultsKey(*tag_), secondsSince1970);
        // Written out at once, so the time holds across launches.
        defaults.synchronize();
    }
    updateTimeLabel();
}

void QeRefreshHeaderView::updateTimeLabel() {
    // Nothing known yet: the label is left untouched.
    if (!lastUpdateTime_) return;
    double then = *lastUpdateTime_;
    double now = platform::RunLoop::main().clock()->secondsSince1970();
    auto& texts = platform::Localization::shared();
    std::string time;
    // Today means the same year, month and day, not merely the same day of the month.
    if (TimeUtils::isSameDay(then, now)) time = fill(texts.string("title_today"), TimeUtils::format(then, "HH:mm"));
    else if (TimeUtils::isSameYear(then, now)) time = TimeUtils::format(then, "MM-dd HH:mm");
    else time = TimeUtils::format(then, "yyyy-MM-dd HH:mm");
    // The chosen time goes into the "last update" text via fill, for example "MM-dd HH:mm" for an
    // earlier day of the same year.
    lastUpdateTimeLabel()->setText(fill(texts.string("title_last_update"), time));
}

void QeRefreshHeaderView::stateDidChange(QeRefreshState state, QeRefreshState old) {
    auto sv = scrollView();
    platform::EdgeInsets init = initInset_;
    auto insetTop = [&](double top) {
        if (!sv) return;
        auto inset = sv->contentInset();
        inset.top = top;
        // Only the top difference is recorded: 0 at rest, kHeight while loading.
        addedInset_ = {};
        addedInset_.top = top - init.top;
        sv->setContentInset(inset);
    };
    switch (state) {
        case QeRefreshStateReady:
            setStatusText("label_let_refresh");
            View::animate(kAnimationSeconds, [&] {
                setArrowTurned(true);
                insetTop(init.top);
            });
            break;
        case QeRefreshStateIdle:
            setStatusText("label_pull_refresh");
            View::animate(kAnimationSeconds, [&] {
                setArrowTurned(false);
                insetTop(init.top);
            });
            // The time is updated only when a refresh has finished, not on every return to Idle.
            if (old == QeRefreshStateRefreshing)
                setLastUpdateTime(platform::RunLoop::main().clock()->secondsSince1970());
            break;
        case QeRefreshStateRefreshing:
            setStatusText("label_loading_data");
            View::animate(kAnimationSeconds, [&] {
                setArrowTurned(false);
                // Example: with init.top 64, the inset becomes 128. The offset moves to y = −128,
                // so the whole header shows under the top inset while loading.
                insetTop(init.top + kHeight);
                if (sv) sv->setContentOffset({0, -init.top - kHeight});
            });
            break;
        case QeRefreshStatePending:
            break;
    }
}
