/*
 * Shows at most one progress overlay, tagged kTag, over a view: show hides any overlay still
 * showing first, then puts the new one in front.
 */
#include "tasks/TaskWaitingWindow.h"

void TaskWaitingWindow::show(const std::shared_ptr<platform::View>& over, const std::string& detailText) {
    if (!over) return;
    hide();
    overlay_ = platform::Overlay::showOn(over, platform::Overlay::Mode::Progress, true);
    overlay_->setTag(kTag);
    overlay_->setDetailText(detailText);
    over->bringSubviewToFront(overlay_);
}

void TaskWaitingWindow::hide() {
    if (overlay_ && overlay_->isShowing()) overlay_->hide(true);
}
