/*
 * Lays out a 52-point row for a finished download: grey-backed art, title, artist, a 16-point
 * on-device mark placed over the start of the artist line, and a bottom separator, with the base
 * class's check button raised above them all.
 */
#include "library/DownloadedCell.h"

DownloadedCell::DownloadedCell() : LibraryCheckCell(kReuseIdentifier, 320, kHeight) {
    auto content = contentView();
    content->setBackgroundColor(platform::Color::white());
    icon_ = std::make_shared<platform::ImageView>(platform::Rect(9, 8, 36, 36));
    icon_->setBackgroundColor(platform::Color::gray(0.8));
    content->addSubview(icon_);
    title_ = std::make_shared<platform::Label>(platform::Rect(54, 8, 216, 22));
    title_->setFont(platform::Font::system(18));
    title_->setTextColor(platform::Color::black());
    content->addSubview(title_);
    artist_ = std::make_shared<platform::Label>(platform::Rect(54, 30, 216, 16));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(platform::Color::gray(187 / 255.0));
    content->addSubview(artist_);
    local_ = std::make_shared<platform::ImageView>(platform::Rect(54, 30, 16, 16));
    local_->setImage(platform::Image::named("local_type_download@2x", {16, 16}));
    content->addSubview(local_);
    // The half-point line at y 51.5 ends exactly at the row's 52-point bottom.
    auto line = std::make_shared<platform::View>(platform::Rect(0, 51.5, 320, 0.5));
    line->setBackgroundColor(platform::Color::gray(147 / 255.0));
    content->addSubview(line);
    content->bringSubviewToFront(checkButton());
}

// Moving x from 54 to 70 and width from 216 to 200 keeps the artist's right edge at 270 while
// clearing the 16-point mark at 54.
void DownloadedCell::setFileExists(bool exists) {
    local_->setHidden(!exists);
    artist_->setFrame(exists ? platform::Rect(70, 30, 200, 16) : platform::Rect(54, 30, 216, 16));
}
