/*
 * Shows a failed download's description as an alert over one page's view. ensure makes the
 * listener and registers it with the manager. The manager then calls onChanged with the error. The
 * page keeps the listener through the pointer passed to ensure.
 */
#include "services/DownloadFailureNotice.h"

#include "common/HttpUtils.h"
#include "services/VelmoDownloadManager.h"

void DownloadFailureNotice::ensure(std::shared_ptr<DownloadFailureNotice>& notice,
                                   const std::shared_ptr<VelmoDownloadManager>& manager,
                                   const std::shared_ptr<platform::View>& view) {
    if (!manager || !view) return;
    // With the same manager and view, the existing listener stays, so it is not registered a
    // second time.
    if (notice && notice->manager_.lock() == manager && notice->view_.lock() == view) return;
    notice = std::make_shared<DownloadFailureNotice>(manager, view);
    manager->addDelegate(notice);
}

DownloadFailureNotice::DownloadFailureNotice(std::weak_ptr<VelmoDownloadManager> manager,
                                             std::weak_ptr<platform::View> view)
    : manager_(std::move(manager)), view_(std::move(view)) {}

void DownloadFailureNotice::onChanged(const std::optional<platform::Error>& error) {
    if (!error || error->localizedDescription.empty()) return;
    auto view = view_.lock();
    // A view with no window, or a hidden one, shows nothing.
    if (!view || !view->window() || view->isHidden()) return;
    HttpUtils::ShowAlertWithText(error->localizedDescription, view);
}
