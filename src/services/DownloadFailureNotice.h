#pragma once

#include <memory>
#include <optional>

#include "platform/ui/View.h"
#include "services/VelmoDownloadDelegate.h"

class VelmoDownloadManager;

// Tells the user why a download stopped, over the page that started it,
// for pages that do not listen to the download manager themselves (the
// song screen and the downloads screen do). It shows the failure's text as
// the one-second overlay while the page's view is on screen; a page covered
// by another (which then says it itself) or gone shows nothing. The manager
// holds it weakly: it listens as long as the page keeps it. Main thread only.
class DownloadFailureNotice : public VelmoDownloadDelegate {
public:
    // Keeps notice listening to manager over view: made on first use, and
    // made again when the manager is a new one.
    static void ensure(std::shared_ptr<DownloadFailureNotice>& notice,
                       const std::shared_ptr<VelmoDownloadManager>& manager,
                       const std::shared_ptr<platform::View>& view);

    DownloadFailureNotice(std::weak_ptr<VelmoDownloadManager> manager, std::weak_ptr<platform::View> view);

    void onChanged(const std::optional<platform::Error>& error) override;

private:
    std::weak_ptr<VelmoDownloadManager> manager_;
    std::weak_ptr<platform::View> view_;
};
