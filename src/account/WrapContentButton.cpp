/*
 * Implements a button that grows to the left to fit its title while its right edge stays where it
 * was built. didConstruct rounds the corners and adds a 13-point icon at the left and a
 * single-line white label starting at x 20; setButtonTitle measures each new title and resizes
 * both from the stored original frame.
 */
#include "account/WrapContentButton.h"

#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"

using platform::Rect;

WrapContentButton::WrapContentButton(platform::ConstructionKey, Rect frame)
    : platform::Button(frame), originFrame_(frame) {}

void WrapContentButton::didConstruct() {
    Button::didConstruct();
    setCornerRadius(3);
    setClipsToBounds(true);
    icon_ = std::make_shared<platform::ImageView>(Rect(5, 6, 13, 13));
    addSubview(icon_);
    label_ = std::make_shared<platform::Label>(Rect(20, 0, 0, 25));
    label_->setFont(platform::Font::system(12));
    label_->setTextColor(platform::Color::white());
    label_->setTextAlignment(platform::TextAlignment::Center);
    label_->setNumberOfLines(1);
    label_->setBackgroundColor(platform::Color::clear());
    // The label ignores touches, so taps reach the button.
    label_->setUserInteractionEnabled(false);
    addSubview(label_);
}

void WrapContentButton::setButtonIcon(std::shared_ptr<platform::Image> image) { icon_->setImage(std::move(image)); }

void WrapContentButton::setButtonTitle(const std::string& title, std::shared_ptr<platform::Image> bgImage) {
    // An unchanged title returns early and keeps the old background image. Otherwise, with an
    // original x of 100 and width of 30, a title 40 points wide gives x 60 and width 70 with the
    // right edge still at 130; because the size always comes from originFrame_, a shorter title
    // shrinks the button back.
    if (title == label_->text()) return;
    label_->setText(title);
    const double w = platform::measureText(title, platform::Font::system(12)).width;
    setFrame(Rect(originFrame_.minX() - w, originFrame_.minY(), originFrame_.width() + w, originFrame_.height()));
    label_->setFrame(Rect(20, 0, w, 25));
    setBackgroundImage(std::move(bgImage));
    setNeedsLayout();
}
