/*
 * Builds and fills the local-music row. The constructor lays out the title, kind icon, artist
 * line, more button and a bottom hairline at fixed frames for a 320-wide row, hands the more
 * button to the check-cell base, and lifts the base's check button above the rest. show() fills
 * the row from one item and places the artist line by whether an icon shows. setHighlighted()
 * makes the content light grey while the row is pressed.
 */
#include "library/LocalTableViewCell.h"

LocalTableViewCell::LocalTableViewCell() : LibraryCheckCell(kReuseIdentifier, 320, kHeight) {
    setSelectionStyle(SelectionStyle::None);
    auto content = contentView();
    content->setBackgroundColor(platform::Color::white());
    title_ = std::make_shared<platform::Label>(platform::Rect(15, 8, 250, 22));
    title_->setFont(platform::Font::system(16));
    title_->setTextColor(platform::Color::black());
    content->addSubview(title_);
    type_ = std::make_shared<platform::ImageView>(platform::Rect(15, 32, 16, 16));
    content->addSubview(type_);
    artist_ = std::make_shared<platform::Label>(platform::Rect(35, 32, 230, 16));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(platform::Color::gray(0.55));
    content->addSubview(artist_);
    more_ = std::make_shared<platform::Button>(platform::Rect(265, 0, 55, 55));
    more_->setImage(platform::Image::named("common_more@2x", {40, 40}));
    content->addSubview(more_);
    setMoreButton(more_);
    auto line = std::make_shared<platform::View>(platform::Rect(0, kHeight - 0.5, 320, 0.5));
    line->setBackgroundColor(platform::Color::gray(0.85));
    content->addSubview(line);
    // Raised last, since the subviews added before it would otherwise cover the check button.
    content->bringSubviewToFront(checkButton());
}

void LocalTableViewCell::show(const DBLocalItem& item) {
    title_->setText(item.title);
    artist_->setText(item.artist);
    // A device-library song shows its own icon, a downloaded one shows the download icon only
    // while its file exists, and any other row shows none.
    bool hasIcon = item.isFromItunes || item.isLocalFileExist();
    type_->setHidden(!hasIcon);
    if (hasIcon)
        type_->setImage(platform::Image::named(item.isFromItunes ? "local_type_itunes@2x" : "local_type_download@2x",
                                               {16, 16}));
    // Without the icon the artist line starts where the icon would stand.
    artist_->setFrame(hasIcon ? platform::Rect(35, 32, 230, 16) : platform::Rect(15, 32, 250, 16));
    // Device-library rows get no more button: it is hidden and also disabled, so it takes no taps.
    more_->setEnabled(!item.isFromItunes);
    more_->setHidden(item.isFromItunes);
}

void LocalTableViewCell::setHighlighted(bool highlighted, bool animated) {
    LibraryCheckCell::setHighlighted(highlighted, animated);
    contentView()->setBackgroundColor(highlighted ? platform::Color::gray(0.92) : platform::Color::white());
}
