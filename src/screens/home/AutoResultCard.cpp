#include "screens/home/AutoResultCard.h"

#include "common/PixwellDownloader.h"
#include "common/PixwellImageViewLoader.h"
#include "shell/ShellColors.h"

using platform::Rect;

std::shared_ptr<AutoResultCard> AutoResultCard::create(const std::string& md5sum, const std::string& title,
                                                       const std::string& artist, std::function<void()> onTap) {
    auto card = std::make_shared<AutoResultCard>(Rect(0, 0, kWidth, kHeight));
    card->md5sum_ = md5sum;
    card->art_ = std::make_shared<platform::ImageView>(Rect(5, 5, 56, 56));
    card->art_->setContentMode(platform::ContentMode::AspectFill);
    card->art_->setClipsToBounds(true);
    card->addSubview(card->art_);
    PixwellImageViewLoader::setImageWithURL(card->art_, PixwellDownloader::albumArtURL(md5sum, kAlbumArtSize),
                                            platform::Image::named(kPlaceholderImage, {56, 56}));

    card->title_ = std::make_shared<platform::Label>(Rect(71, 10, kWidth - 81, 24));
    card->title_->setFont(platform::Font::system(16));
    card->title_->setTextColor(platform::Color::white());
    card->title_->setText(title);
    card->addSubview(card->title_);

    card->artist_ = std::make_shared<platform::Label>(Rect(71, 36, kWidth - 81, 18));
    card->artist_->setFont(platform::Font::system(12));
    card->artist_->setTextColor(rgb(170, 210, 255));
    card->artist_->setText(artist);
    card->addSubview(card->artist_);

    card->button_ = platform::construct<platform::Button>(Rect(0, 0, kWidth, kHeight));
    card->button_->setBackgroundColor(platform::Color::clear());
    card->button_->addAction(platform::ControlEvent::TouchUpInside, [onTap = std::move(onTap)](auto&) {
        if (onTap) onTap();
    });
    card->addSubview(card->button_);
    return card;
}

AutoResultCard::AutoResultCard(Rect frame) : View(frame) { setBackgroundColor(rgb(29, 111, 224)); }
