#pragma once

#include "library/LibraryCheckCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A finished download: album art, title, artist, and the mark that the
// file is on the device.
class DownloadedCell : public LibraryCheckCell {
public:
    static constexpr const char* kReuseIdentifier = "downloaded cell";
    static constexpr double kHeight = 52;

    DownloadedCell();

    // Shows the file mark and moves the artist line right of it, or hides it.
    void setFileExists(bool exists);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artist_; }
    const std::shared_ptr<platform::ImageView>& localImageView() const { return local_; }

private:
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
    std::shared_ptr<platform::ImageView> local_;
};
