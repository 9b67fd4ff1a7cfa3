/*
 * Builds the two-row panel and turns taps on its rows into the retry and ask-others callbacks its
 * owner sets. The constructor only places and styles the panel; the rows, the hairline and the tap
 * wiring come in didConstruct, where shared_from_this is usable, and makeRow builds each row and
 * adds it as a subview.
 */
#include "screens/home/NoResultPanel.h"

#include "common/ImageUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using platform::Rect;

void NoResultPanel::didConstruct() {
    retry_ = makeRow(0, kRetryKey, kRetryImage, kRetryTag);
    task_ = makeRow(kRowHeight, kTaskKey, kTaskImage, kTaskTag);
    // The hairline is centred on the row boundary, from 49.75 to 50.25.
    auto hairline = std::make_shared<platform::View>(Rect(0, kRowHeight - 0.25, kWidth, 0.5));
    hairline->setBackgroundColor(platform::Color::gray(0.85));
    // It is added after the rows and so lies on top of them; turning off interaction lets touches
    // on it reach the row beneath.
    hairline->setUserInteractionEnabled(false);
    addSubview(hairline);
    // A strong capture would keep the panel alive through its own buttons' actions. Either
    // callback may be unset, so each is checked before it runs.
    std::weak_ptr<NoResultPanel> weak = std::static_pointer_cast<NoResultPanel>(shared_from_this());
    retry_->addAction(platform::ControlEvent::TouchUpInside, [weak](auto&) {
        if (auto self = weak.lock(); self && self->onRetry_) self->onRetry_();
    });
    task_->addAction(platform::ControlEvent::TouchUpInside, [weak](auto&) {
        if (auto self = weak.lock(); self && self->onTask_) self->onTask_();
    });
}

// Parked above the top edge until it is shown.
NoResultPanel::NoResultPanel(platform::ConstructionKey, double screenWidth)
    : View(Rect((screenWidth - kWidth) / 2, -kHeight, kWidth, kHeight)) {
    setBackgroundColor(platform::Color::white());
    setCornerRadius(4);
    // Clipping makes the rows' pressed backgrounds follow the rounded corners.
    setClipsToBounds(true);
}

std::shared_ptr<platform::Button> NoResultPanel::makeRow(double y, const char* textKey, const char* imageName,
                                                         int tag) {
    auto row = platform::construct<platform::Button>(Rect(0, y, kWidth, kRowHeight));
    row->setTag(tag);
    // A pressed row turns a tenth black.
    row->setBackgroundImage(ImageUtils::imageWithColor(platform::Color::gray(0, 0.1), Rect(0, 0, kWidth, kRowHeight)),
                            platform::ControlState::Highlighted);
    // The 24-point icon sits (50 - 24) / 2 = 13 points below the row top, so it is vertically
    // centred. The label starts at x = 56 and leaves 14 points on the right.
    auto icon = std::make_shared<platform::ImageView>(Rect(20, (kRowHeight - 24) / 2, 24, 24));
    icon->setImage(platform::Image::named(imageName, {24, 24}));
    row->addSubview(icon);
    auto label = std::make_shared<platform::Label>(Rect(56, 0, kWidth - 70, kRowHeight));
    label->setText(platform::Localization::shared().string(textKey));
    label->setFont(platform::Font::system(16));
    label->setTextColor(platform::Color::gray(0.2));
    row->addSubview(label);
    addSubview(row);
    return row;
}
