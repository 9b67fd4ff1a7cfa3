/*
 * Builds the cell's fixed layout in the constructor. A 57-point cover sits 20 points in, with the
 * name and singer labels stacked to its right and a half-point line at y 71.5, the bottom of the
 * 72-point row. Only the cover starts with an image, a placeholder; the labels are filled through
 * the accessors.
 */
#include "screens/home/HotSongCell.h"

#include "platform/ui/ImageView.h"

HotSongCell::HotSongCell(const std::string& reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier) {
    // The content view exists from the cell's construction, so its parts can
    // be added here.
    const auto& content = contentView();

    songCover_ = std::make_shared<platform::ImageView>(platform::Rect{20, 7.5, 57, 57});
    songCover_->setImage(platform::Image::named("history_noresult_default@2x.jpg", {57, 57}));
    songCover_->setBorderWidth(0.5);
    songCover_->setBorderColor(platform::Color::gray(0.8));
    content->addSubview(songCover_);

    songName_ = std::make_shared<platform::Label>(platform::Rect{92, 20, 200, 20});
    songName_->setTextColor(platform::Color::black());
    songName_->setFont(platform::Font::system(15));
    songName_->setBackgroundColor(platform::Color::clear());
    content->addSubview(songName_);

    songSinger_ = std::make_shared<platform::Label>(platform::Rect{92, 40, 200, 16});
    songSinger_->setTextColor(platform::Color::gray(0.5));
    songSinger_->setFont(platform::Font::system(13));
    songSinger_->setBackgroundColor(platform::Color::clear());
    content->addSubview(songSinger_);

    // The line starts at x 87, under the text rather than the cover, and it ignores touches so
    // taps reach the cell.
    line_ = std::make_shared<platform::View>(platform::Rect{87, 71.5, 233, 0.5});
    line_->setBackgroundColor(platform::Color::gray(0.867));
    line_->setUserInteractionEnabled(false);
    content->addSubview(line_);
}
