/*
 * Lays out a 72-point song row in the content view. It has a 57-point bordered cover that shows
 * the placeholder until the owner loads art, the title with a smaller gray artist line beneath it,
 * and a 46-point more button with separate normal and highlighted images.
 */
#include "discovery/RankViewCell.h"

#include "kit/ShellColors.h"

using platform::Rect;

RankViewCell::RankViewCell(const std::string& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier) {
    auto content = contentView();
    songCover_ = std::make_shared<platform::ImageView>(Rect(11, 7.5, 57, 57));
    songCover_->setBorderWidth(0.5);
    songCover_->setBorderColor(platform::Color::gray(0.5));
    songCover_->setImage(platform::Image::named(kPlaceholderCover, {57, 57}));
    content->addSubview(songCover_);
    songName_ = std::make_shared<platform::Label>(Rect(80, 20, 190, 20), "Song");
    songName_->setBackgroundColor(platform::Color::clear());
    songName_->setTextColor(platform::Color::black());
    songName_->setFont(platform::Font::system(15));
    content->addSubview(songName_);
    songSinger_ = std::make_shared<platform::Label>(Rect(80, 40, 190, 16), "Singer");
    songSinger_->setBackgroundColor(platform::Color::clear());
    songSinger_->setTextColor(platform::Color::gray(0.5));
    songSinger_->setFont(platform::Font::system(13));
    content->addSubview(songSinger_);
    more_ = platform::construct<platform::Button>(Rect(263, 13, 46, 46));
    more_->setBackgroundColor(platform::Color::clear());
    more_->setImage(platform::Image::named("rank_more1@2x", {46, 46}));
    more_->setImage(platform::Image::named("rank_more2@2x", {46, 46}), platform::ControlState::Highlighted);
    more_->setAccessibilityLabel("more");
    content->addSubview(more_);
    // The separator sits at 71.5, the last half point of the 72-point row that
    // RankViewController's heightForRow gives. It starts at x 70, so it runs under the text rather
    // than the cover.
    auto line = std::make_shared<platform::View>(Rect(70, 71.5, 250, 0.5));
    line->setBackgroundColor(rgb(221, 221, 221));
    content->addSubview(line);
}
