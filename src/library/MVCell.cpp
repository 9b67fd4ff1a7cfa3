/*
 * Lays out one music-video row at fixed frames: a bordered 100x57 thumbnail, a two-line title and
 * a grey artist line beside it, and a bottom hairline that starts under the texts, not at the left
 * edge. The clear background lets the table's show through.
 */
#include "library/MVCell.h"

MVCell::MVCell(const std::string& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier) {
    setBackgroundColor(platform::Color::clear());
    auto content = contentView();
    cover_ = std::make_shared<platform::ImageView>(platform::Rect(10, 8, 100, 57));
    cover_->setBorderWidth(0.5);
    cover_->setBorderColor(platform::Color::black());
    content->addSubview(cover_);
    name_ = std::make_shared<platform::Label>(platform::Rect(120, 12, 190, 34));
    name_->setFont(platform::Font::system(14));
    name_->setNumberOfLines(2);
    name_->setTextColor(platform::Color::black());
    content->addSubview(name_);
    artist_ = std::make_shared<platform::Label>(platform::Rect(120, 48, 190, 15));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(platform::Color::gray(0.55));
    content->addSubview(artist_);
    auto line = std::make_shared<platform::View>(platform::Rect(120, kHeight - 0.5, 200, 0.5));
    line->setBackgroundColor(platform::Color::gray(0.85));
    content->addSubview(line);
}
