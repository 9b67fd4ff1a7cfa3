/*
 * Builds the fixed-layout row for the personal pages: didConstruct creates every subview once at
 * absolute positions on a 320-point-wide, kHeight-tall row, and the setters only change content or
 * visibility. setTitle also moves the red dot so it trails the title text.
 */
#include "account/VLPersonalCell.h"

#include "account/AccountScreenSupport.h"
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "kit/ShellColors.h"

using platform::Rect;

// Uses kIdentifier so tables can return this cell from dequeueReusableCell.
VLPersonalCell::VLPersonalCell(platform::ConstructionKey) : platform::TableViewCell(Style::Default, kIdentifier) {}

void VLPersonalCell::didConstruct() {
    contentView()->setBackgroundColor(platform::Color::white());
    icon_ = std::make_shared<platform::ImageView>(Rect(16, 16, 18, 18));
    contentView()->addSubview(icon_);
    title_ = std::make_shared<platform::Label>(Rect(44, 0, 180, kHeight));
    title_->setFont(platform::Font::system(14));
    title_->setTextColor(rgb(62, 63, 65));
    title_->setBackgroundColor(platform::Color::clear());
    contentView()->addSubview(title_);
    tips_ = std::make_shared<platform::View>(Rect(50, 22, 6, 6));
    tips_->setBackgroundColor(rgb(255, 0, 0));
    // A radius of half the 6-point side turns the square into a round dot.
    tips_->setCornerRadius(3);
    tips_->setHidden(true);
    contentView()->addSubview(tips_);
    number_ = std::make_shared<platform::Label>(Rect(180, 0, 110, kHeight));
    number_->setFont(platform::Font::system(12));
    number_->setTextColor(platform::Color::gray(0.5));
    number_->setTextAlignment(platform::TextAlignment::Right);
    number_->setBackgroundColor(platform::Color::clear());
    contentView()->addSubview(number_);
    contentView()->addSubview(
        accountscreens::imageView(Rect(298, 19, 8, 12), platform::Image::named("vlpersonal_arrow@2x", {8, 12})));
    // Placed at kHeight - 0.5 = 49.5, so the half-point line lies on the row's bottom edge.
    separator_ = std::make_shared<platform::View>(Rect(0, kHeight - 0.5, 320, 0.5));
    separator_->setBackgroundColor(rgb(226, 229, 233));
    contentView()->addSubview(separator_);
}

void VLPersonalCell::setIcon(std::shared_ptr<platform::Image> image) { icon_->setImage(std::move(image)); }

void VLPersonalCell::setTitle(const std::string& title) {
    title_->setText(title);
    // Measured with the label's own 14-point font. The dot's x becomes 50 + width, 6 points past
    // where text starting at 44 ends. A title 60 points wide puts the dot at 110, with its y and
    // size kept.
    const double width = platform::measureText(title, platform::Font::system(14)).width;
    Rect dot = tips_->frame();
    tips_->setFrame(Rect(50 + width, dot.minY(), dot.width(), dot.height()));
}

void VLPersonalCell::setNumberText(const std::string& text) { number_->setText(text); }
void VLPersonalCell::setNumberHidden(bool hidden) { number_->setHidden(hidden); }
void VLPersonalCell::setSeparatorHidder(bool hidden) { separator_->setHidden(hidden); }
void VLPersonalCell::setTipsHidden(bool hidden) { tips_->setHidden(hidden); }
