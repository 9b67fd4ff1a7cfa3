#include "player/LyricCell.h"

using platform::Color;

LyricCell::LyricCell() : TableViewCell(Style::Default, kReuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);  // touches belong to the lyric table
    lrcLb_ = std::make_shared<platform::Label>(platform::Rect(0, 0, 290, 25));
    lrcLb_->setTextAlignment(platform::TextAlignment::Center);
    lrcLb_->setFont(platform::Font::system(14));
    lrcLb_->setBackgroundColor(Color::clear());
    lrcLb_->setTextColor(kNormal);
    lrcLb_->setNumberOfLines(0);
}

void LyricCell::layoutSubviews() {
    // Parts join once the cell is shared (they need a parent they can point back to).
    if (lrcLb_->superview() != contentView()) contentView()->addSubview(lrcLb_);
    TableViewCell::layoutSubviews();
}
