/*
 * Styles the card in didConstruct. The card's grey background shows as a 2-point rim around a
 * white panel inset by 2 on each side. The cover, title and artist are placed inside the panel.
 */
#include "screens/home/MultiResultCell.h"

void MultiResultCell::didConstruct() {
    // The shadow: a faint grey rim around the white panel.
    setBackgroundColor(platform::Color::gray(0.5, 0.25));
    auto panel = std::make_shared<platform::View>(platform::Rect(2, 2, kWidth - 4, kHeight - 4));
    panel->setBackgroundColor(platform::Color::white());
    // The panel ignores touches, so a tap falls through to the card itself.
    panel->setUserInteractionEnabled(false);
    addSubview(panel);
    cover_ = std::make_shared<platform::ImageView>(platform::Rect(10, 10, 214, 214));
    cover_->setBorderWidth(1);
    cover_->setBorderColor(platform::Color::gray(0.8));
    cover_->setContentMode(platform::ContentMode::AspectFill);
    cover_->setClipsToBounds(true);
    panel->addSubview(cover_);
    // The title starts at y 239, 15 points below the cover's bottom edge at 224.
    songName_ = std::make_shared<platform::Label>(platform::Rect(10, 239, 214, 25));
    songName_->setFont(platform::Font::system(19));
    songName_->setTextColor(platform::Color::black());
    panel->addSubview(songName_);
    singerName_ = std::make_shared<platform::Label>(platform::Rect(10, 264, 214, 15));
    singerName_->setFont(platform::Font::system(13));
    singerName_->setTextColor(platform::Color::gray(0.6));
    panel->addSubview(singerName_);
}
