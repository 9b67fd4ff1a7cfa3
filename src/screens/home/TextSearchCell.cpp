/*
 * Builds the cell's fixed layout once. It places a 16-point icon at the left, a 15-point black
 * title over a 12-point grey artist line (both starting at x 45), and a half-point grey rule at y
 * 43.5 that closes a 44-point row. Callers later move, hide and fill these views for each row.
 */
#include "screens/home/TextSearchCell.h"

TextSearchCell::TextSearchCell(const std::string& reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier) {
    setBackgroundColor(platform::Color::clear());
    auto content = contentView();
    icon_ = std::make_shared<platform::ImageView>(platform::Rect(15, 14, 16, 16));
    icon_->setImage(platform::Image::named("text_search_history@2x", {16, 16}));
    content->addSubview(icon_);
    title_ = std::make_shared<platform::Label>(platform::Rect(45, 5, 260, 20));
    title_->setFont(platform::Font::system(15));
    title_->setTextColor(platform::Color::black());
    content->addSubview(title_);
    artist_ = std::make_shared<platform::Label>(platform::Rect(45, 25, 260, 15));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(platform::Color::gray(0.55));
    content->addSubview(artist_);
    auto line = std::make_shared<platform::View>(platform::Rect(15, 43.5, 305, 0.5));
    line->setBackgroundColor(platform::Color::gray(0.87));
    content->addSubview(line);
}
