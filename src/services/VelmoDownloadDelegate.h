#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

struct DBDownloadItem;

// How jobs tell the download manager, and the manager tells its listening
// screens, what happened to a download. Listeners hear only onChanged (the
// lists changed; with the error when a download failed) and onProgress (a
// record's progress changed); the other reports travel from a job to the
// manager, so a screen may leave them empty.
class VelmoDownloadDelegate {
public:
    virtual ~VelmoDownloadDelegate();
    virtual void onChanged(const std::optional<platform::Error>& error) = 0;
    virtual void onStart(const std::shared_ptr<DBDownloadItem>&) {}
    virtual void onResume(const std::shared_ptr<DBDownloadItem>&) {}
    virtual void onPause(const std::shared_ptr<DBDownloadItem>&) {}
    virtual void onRemove(const std::shared_ptr<DBDownloadItem>&) {}
    virtual void onProgress(const std::shared_ptr<DBDownloadItem>&) {}
    virtual void onWaiting(const std::shared_ptr<DBDownloadItem>&) {}
    virtual void onError(const std::shared_ptr<DBDownloadItem>&, const platform::Error&) {}
    virtual void onEnd(const std::shared_ptr<DBDownloadItem>&) {}
};
