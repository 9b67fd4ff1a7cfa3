/*
 * Builds the tile's three subviews once, when it is constructed. A clear, full-size button shows
 * the tile image only while highlighted, and the share icon and the count label are then laid over
 * it.
 */
#include "screens/home/ActivityView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

void ActivityView::didConstruct() {
    bgBtn_ = std::make_shared<platform::Button>(bounds());
    bgBtn_->setBackgroundColor(platform::Color::clear());
    bgBtn_->setBackgroundImage(platform::Image::named("single_activity@2x", bounds().size),
                               platform::ControlState::Highlighted);
    addSubview(bgBtn_);

    iconIv_ = std::make_shared<platform::ImageView>(platform::Rect{44, 6, 19, 19});
    iconIv_->setImage(platform::Image::named("single_share@2x", {19, 19}));
    iconIv_->setUserInteractionEnabled(false);
    // Added after bgBtn_, so it is drawn over the button; interaction is turned off so touches on
    // the icon reach the button.
    addSubview(iconIv_);

    numLb_ = std::make_shared<platform::Label>(platform::Rect{0, 24, 106, 14});
    numLb_->setTextColor(platform::Color::black());
    numLb_->setFont(platform::Font::system(13));
    numLb_->setTextAlignment(platform::TextAlignment::Center);
    numLb_->setBackgroundColor(platform::Color::clear());
    numLb_->setUserInteractionEnabled(false);
    // The count shows 0 until the song screen sets it.
    numLb_->setText("0");
    addSubview(numLb_);
}
