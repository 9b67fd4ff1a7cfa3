/*
 * Builds a fixed-layout song card on a solid background: a bordered cover image at the left, and
 * beside it two transparent labels, a larger title above a smaller artist. Both labels start
 * empty.
 */
#include "discovery/RecommendView.h"

#include "kit/ShellColors.h"

using platform::Rect;

RecommendView::RecommendView(Rect frame) : View(frame) {
    setBackgroundColor(rgb(44, 46, 48));
    artwork_ = std::make_shared<platform::ImageView>(Rect(6, 6, 54, 54));
    artwork_->setBorderWidth(0.5);
    artwork_->setBorderColor(platform::Color::black());
    // This placeholder shows until a caller sets a real cover through artworkImageView().
    artwork_->setImage(platform::Image::named("history_noresult_default@2x.jpg", {54, 54}));
    addSubview(artwork_);
    title_ = std::make_shared<platform::Label>(Rect(70, 15, 240, 20));
    title_->setFont(platform::Font::system(16));
    title_->setTextColor(platform::Color::black());
    title_->setBackgroundColor(platform::Color::clear());
    addSubview(title_);
    artist_ = std::make_shared<platform::Label>(Rect(70, 38, 240, 16));
    artist_->setFont(platform::Font::system(13));
    artist_->setTextColor(platform::Color::black());
    artist_->setBackgroundColor(platform::Color::clear());
    addSubview(artist_);
}
