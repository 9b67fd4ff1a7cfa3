#pragma once

#include "library/LibraryCheckCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "storage/DBLocalItem.h"

// A local song: title, the kind icon (device library or downloaded file) in
// front of the artist line, and the more button of downloaded rows.
class LocalTableViewCell : public LibraryCheckCell {
public:
    static constexpr const char* kReuseIdentifier = "local cell";
    static constexpr double kHeight = 55;

    LocalTableViewCell();

    void show(const DBLocalItem& item);
    void setHighlighted(bool highlighted, bool animated = false) override;

    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artist_; }
    const std::shared_ptr<platform::ImageView>& typeImageView() const { return type_; }
    const std::shared_ptr<platform::Button>& moreButton() const { return more_; }

private:
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
    std::shared_ptr<platform::ImageView> type_;
    std::shared_ptr<platform::Button> more_;
};
