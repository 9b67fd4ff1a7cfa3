/*
 * Builds the row once, on construction. A full-row clear button shows a highlight image while
 * pressed. Over it sit an icon, a label and an arrow, and a hairline runs from x 75 to the right
 * edge of the view's bounds at that moment, so a 320-wide row gets a 245-point line. The icon, the
 * label and the line ignore touches, so taps on them reach the button.
 */
#include "screens/home/ThirdPartView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

void ThirdPartView::didConstruct() {
    bgBtn_ = std::make_shared<platform::Button>(platform::Rect{0, 0, 320, 52});
    bgBtn_->setBackgroundColor(platform::Color::clear());
    bgBtn_->setBackgroundImage(platform::Image::named("single_activity@2x", {320, 52}), platform::ControlState::Highlighted);
    addSubview(bgBtn_);

    iconIv_ = std::make_shared<platform::ImageView>(platform::Rect{20, 11, 34, 29});
    iconIv_->setUserInteractionEnabled(false);
    addSubview(iconIv_);

    detailLb_ = std::make_shared<platform::Label>(platform::Rect{75, 0, 180, 52});
    detailLb_->setTextColor(platform::Color::black());
    detailLb_->setFont(platform::Font::system(15));
    detailLb_->setBackgroundColor(platform::Color::clear());
    detailLb_->setUserInteractionEnabled(false);
    addSubview(detailLb_);

    arrowIv_ = std::make_shared<platform::ImageView>(platform::Rect{290, 18, 15, 15});
    arrowIv_->setImage(platform::Image::named("single_indicator@2x", {15, 15}));
    addSubview(arrowIv_);

    line_ = std::make_shared<platform::View>(platform::Rect{75, 51.5, bounds().size.width - 75, 0.5});
    line_->setBackgroundColor(platform::Color::gray(0.871));
    line_->setUserInteractionEnabled(false);
    addSubview(line_);
}
