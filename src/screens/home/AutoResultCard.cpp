/*
 * Builds a blue result card from an md5sum, title and artist. The constructor makes and styles the
 * art view, the two labels and a full-card button. didConstruct then adds them as subviews and
 * starts the album-art download with a placeholder, so the art view is already in the card when
 * its image arrives.
 */
#include "screens/home/AutoResultCard.h"

#include "common/AlbumArtAddress.h"
#include "common/PixwellImageViewLoader.h"
#include "kit/ShellColors.h"

using platform::Rect;

AutoResultCard::AutoResultCard(platform::ConstructionKey, const std::string& md5sum, const std::string& title,
                               const std::string& artist, std::function<void()> onTap)
    : View(Rect(0, 0, kWidth, kHeight)), md5sum_(md5sum) {
    setBackgroundColor(rgb(29, 111, 224));
    art_ = std::make_shared<platform::ImageView>(Rect(5, 5, 56, 56));
    art_->setContentMode(platform::ContentMode::AspectFill);
    art_->setClipsToBounds(true);

    title_ = std::make_shared<platform::Label>(Rect(71, 10, kWidth - 81, 24));
    title_->setFont(platform::Font::system(16));
    title_->setTextColor(platform::Color::white());
    title_->setText(title);

    artist_ = std::make_shared<platform::Label>(Rect(71, 36, kWidth - 81, 18));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(rgb(170, 210, 255));
    artist_->setText(artist);

    button_ = platform::construct<platform::Button>(Rect(0, 0, kWidth, kHeight));
    button_->setBackgroundColor(platform::Color::clear());
    // The handler takes ownership of onTap; when onTap is empty, a tap does nothing.
    button_->addAction(platform::ControlEvent::TouchUpInside, [onTap = std::move(onTap)](auto&) {
        if (onTap) onTap();
    });
}

void AutoResultCard::didConstruct() {
    addSubview(art_);
    PixwellImageViewLoader::setImageWithURL(art_, albumArtAddress(md5sum_, kAlbumArtSize),
                                            platform::Image::named(kPlaceholderImage, {56, 56}));
    addSubview(title_);
    addSubview(artist_);
    // The button is added last, so it lies over the art and the labels and receives touches
    // anywhere on the card.
    addSubview(button_);
}
