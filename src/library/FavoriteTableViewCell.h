/*
 * Declares the favourite-song row; the controller reaches its views through the accessors to fill
 * each row.
 */
#pragma once

#include "library/LibraryCheckCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A favourite song: album art, title, artist and the more button; grey while
// pressed.
class FavoriteTableViewCell : public LibraryCheckCell {
public:
    static constexpr const char* kReuseIdentifier = "favorite cell";
    // Equals the 72 that FavoriteViewController::heightForRow returns, and the separator's bottom
    // at 71.5 plus 0.5.
    static constexpr double kHeight = 72;

    FavoriteTableViewCell();

    void setHighlighted(bool highlighted, bool animated = false) override;

    const std::shared_ptr<platform::ImageView>& artwork() const { return artwork_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artist_; }
    // The controller sets this button's tag to the row number each time the row is shown.
    const std::shared_ptr<platform::Button>& moreButton() const { return more_; }

private:
    std::shared_ptr<platform::ImageView> artwork_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
    std::shared_ptr<platform::Button> more_;
};
