#pragma once

#include "library/LibraryCheckCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "storage/DBDownloadItem.h"

// An unfinished download: the state icon (stopped, paused or waiting) or,
// while data arrives, the percentage; title and artist.
class DownloadingCell : public LibraryCheckCell {
public:
    static constexpr const char* kReuseIdentifier = "downloading cell";
    static constexpr double kHeight = 52;

    DownloadingCell();

    void showState(const DBDownloadItem& item);

    const std::shared_ptr<platform::Button>& download() const { return download_; }
    const std::shared_ptr<platform::Label>& progress() const { return progress_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artist_; }

private:
    std::shared_ptr<platform::Button> download_;
    std::shared_ptr<platform::Label> progress_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
};
