/*
 * Builds one picker row: an 11-point tick icon and a centred text label. Choosing the row switches
 * both, along with its background. The parts are created in the constructor but joined to the
 * content view only in layoutSubviews.
 */
#include "player/LyricShareViewCell.h"

#include "platform/ui/Image.h"

using platform::Color;
using platform::Image;
using platform::Rect;

LyricShareViewCell::LyricShareViewCell() : TableViewCell(Style::Default, kReuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(Color::black());
    // The icon sits at x 10 and the label runs from x 25 to 315, both within a 25-point row.
    lrcIcon_ = std::make_shared<platform::ImageView>(Rect(10, 7, 11, 11));
    lrcIcon_->setImage(Image::named("single_lrc_unselected@2x", {11, 11}));
    lrcText_ = std::make_shared<platform::Label>(Rect(25, 0, 290, 25));
    lrcText_->setBackgroundColor(Color::clear());
    lrcText_->setTextColor(Color::white());
    lrcText_->setFont(platform::Font::system(13));
    lrcText_->setTextAlignment(platform::TextAlignment::Center);
    lrcText_->setUserInteractionEnabled(false);
}

void LyricShareViewCell::layoutSubviews() {
    // Parts join once the cell is shared (they need a parent they can point back to).
    if (lrcIcon_->superview() != contentView()) contentView()->addSubview(lrcIcon_);
    if (lrcText_->superview() != contentView()) contentView()->addSubview(lrcText_);
    TableViewCell::layoutSubviews();
}

void LyricShareViewCell::setLyricText(const std::string& text) { lrcText_->setText(text); }

void LyricShareViewCell::setFocus(bool focus) {
    // Background, icon and text colour change together on each call, so a reused cell set to false
    // returns fully to the plain look.
    focus_ = focus;
    setBackgroundColor(focus ? kChosenBackground : Color::black());
    lrcIcon_->setImage(Image::named(focus ? "single_lrc_selected" : "single_lrc_unselected", {11, 11}));
    lrcText_->setTextColor(focus ? kChosenText : Color::white());
}
