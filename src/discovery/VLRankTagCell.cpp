/*
 * Builds the 63-high chart-list row once in the constructor and refills its title, subtitle and
 * icon on each setRankTag call, so a reused cell shows only the latest chart's data.
 */
#include "discovery/VLRankTagCell.h"

#include "common/PixwellImageViewLoader.h"
#include "discovery/VLRankTag.h"
#include "kit/ShellColors.h"

using platform::Rect;

// Selection style None because setSelected paints its own grey highlight.
VLRankTagCell::VLRankTagCell() : TableViewCell(Style::Default, kReuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    build();
}

void VLRankTagCell::build() {
    setBackgroundColor(platform::Color::white());
    auto content = contentView();
    icon_ = std::make_shared<platform::ImageView>(Rect(22, 10, 43, 43));
    icon_->setImage(platform::Image::named(kPlaceholderIcon, {43, 43}));
    content->addSubview(icon_);
    titleLabel_ = std::make_shared<platform::Label>(Rect(96, 10, 200, 25));
    titleLabel_->setBackgroundColor(platform::Color::clear());
    titleLabel_->setTextColor(platform::Color::black());
    titleLabel_->setFont(platform::Font::system(18));
    content->addSubview(titleLabel_);
    descLabel_ = std::make_shared<platform::Label>(Rect(96, 35, 200, 18));
    descLabel_->setBackgroundColor(platform::Color::clear());
    descLabel_->setTextColor(rgb(164, 164, 164));
    descLabel_->setFont(platform::Font::system(14));
    content->addSubview(descLabel_);
    indicator_ = std::make_shared<platform::ImageView>(Rect(295, 24, 8.5, 14.5));
    indicator_->setImage(platform::Image::named("rank_tag_indicator@2x", {8.5, 14.5}));
    content->addSubview(indicator_);
    // The divider at y 62.5 with height 0.5 ends exactly at the 63 row height given by kHeight.
    auto line = std::make_shared<platform::View>(Rect(0, 62.5, 320, 0.5));
    line->setBackgroundColor(rgb(233, 233, 233));
    content->addSubview(line);
}

// desc1 becomes the title and desc3 the subtitle; missing values become empty text, and the icon
// loader gets the placeholder alongside the address.
void VLRankTagCell::setRankTag(const VLRankTag& tag) {
    titleLabel_->setText(tag.desc1.value_or(""));
    descLabel_->setText(tag.desc3.value_or(""));
    PixwellImageViewLoader::setImageWithURL(icon_, tag.iconUrl.value_or(""),
                                            platform::Image::named(kPlaceholderIcon, {43, 43}));
}

// Calls the base first so the table's selection state is kept, then recolours grey while selected,
// white otherwise.
void VLRankTagCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    setBackgroundColor(selected ? rgb(233, 233, 233) : platform::Color::white());
}
