/*
 * Lays out a 72-point favourite-song row: 57-point artwork, title and artist, a full-height more
 * button on the right and a bottom separator, then raises the base class's check button above
 * them. setHighlighted greys the background while the row is pressed.
 */
#include "library/FavoriteTableViewCell.h"

FavoriteTableViewCell::FavoriteTableViewCell() : LibraryCheckCell(kReuseIdentifier, 320, kHeight) {
    auto content = contentView();
    content->setBackgroundColor(platform::Color::white());
    artwork_ = std::make_shared<platform::ImageView>(platform::Rect(11, 7.5, 57, 57));
    content->addSubview(artwork_);
    title_ = std::make_shared<platform::Label>(platform::Rect(80, 20, 190, 18));
    title_->setFont(platform::Font::system(15));
    title_->setTextColor(platform::Color::black());
    title_->setBackgroundColor(platform::Color::clear());
    content->addSubview(title_);
    artist_ = std::make_shared<platform::Label>(platform::Rect(80, 40, 190, 15));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(platform::Color::gray(0.5));
    artist_->setBackgroundColor(platform::Color::clear());
    content->addSubview(artist_);
    // The 50 by 72 button is tappable over the row's full height, and insets of 16 and 5 shrink
    // its image area to 40 by 40.
    more_ = std::make_shared<platform::Button>(platform::Rect(270, 0, 50, 72));
    more_->setImage(platform::Image::named("common_more@2x", {40, 40}));
    more_->setImageEdgeInsets({16, 5, 16, 5});
    content->addSubview(more_);
    // Hands the button to the base class as well as adding it to the view.
    setMoreButton(more_);
    auto line = std::make_shared<platform::View>(platform::Rect(0, 71.5, 320, 0.5));
    line->setBackgroundColor(platform::Color{190 / 255.0, 190 / 255.0, 190 / 255.0, 1});
    content->addSubview(line);
    content->bringSubviewToFront(checkButton());
}

void FavoriteTableViewCell::setHighlighted(bool highlighted, bool animated) {
    // The base call runs first, then the background becomes the pressed grey or goes back to
    // white.
    LibraryCheckCell::setHighlighted(highlighted, animated);
    contentView()->setBackgroundColor(highlighted ? platform::Color{233 / 255.0, 233 / 255.0, 233 / 255.0, 1}
                                                  : platform::Color::white());
}
