/*
 * Builds the conversation row once at construction and switches its look for editing. didConstruct
 * lays out the subviews with the check button hidden, and setEditing shows that button in place of
 * the time only while the table edits and the screen's callback reports edit mode.
 */
#include "account/MessageLetterCell.h"

#include "account/AccountScreenSupport.h"
#include "platform/ui/Font.h"
#include "kit/ShellColors.h"

using platform::Rect;

MessageLetterCell::MessageLetterCell(platform::ConstructionKey, std::function<bool()> screenEditMode)
    : platform::TableViewCell(Style::Default, kIdentifier), screenEditMode_(std::move(screenEditMode)) {}

void MessageLetterCell::didConstruct() {
    setBackgroundColor(platform::Color::clear());
    contentView()->setBackgroundColor(platform::Color::white());
    contentView()->addSubview(accountscreens::imageView(Rect(9, 9, 33, 33), platform::Image::named("letter_photo", {33, 33})));
    letterPhoto_ = accountscreens::imageView(Rect(11, 11, 29, 29), platform::Image::named("common_photo.jpg", {29, 29}));
    letterPhoto_->setCornerRadius(14.5);
    letterPhoto_->setClipsToBounds(true);
    contentView()->addSubview(letterPhoto_);
    // The unread mark overlaps the photo frame's upper right corner: the frame spans x 9 to 42 and
    // the mark starts at 33.
    letterIcon_ = accountscreens::imageView(Rect(33, 7, 14, 14), platform::Image::named("letter_new", {14, 14}));
    contentView()->addSubview(letterIcon_);
    letterName_ = std::make_shared<platform::Label>(Rect(51, 18, 150, 15));
    letterName_->setBackgroundColor(platform::Color::clear());
    letterName_->setTextColor(platform::Color::black());
    letterName_->setFont(platform::Font::boldSystem(14));
    contentView()->addSubview(letterName_);
    letterTime_ = std::make_shared<platform::Label>(Rect(160, 15, 140, 15));
    letterTime_->setBackgroundColor(platform::Color::clear());
    letterTime_->setTextColor(rgb(53, 53, 53));
    letterTime_->setFont(platform::Font::system(10));
    letterTime_->setTextAlignment(platform::TextAlignment::Right);
    contentView()->addSubview(letterTime_);
    letterContent_ = std::make_shared<platform::Label>(Rect(51, 35, 250, 40));
    letterContent_->setBackgroundColor(platform::Color::clear());
    letterContent_->setTextColor(rgb(53, 53, 53));
    letterContent_->setFont(platform::Font::system(13));
    letterContent_->setNumberOfLines(2);
    contentView()->addSubview(letterContent_);
    // The check button covers the whole 90-point row, so a tap anywhere in the row lands on it.
    // The insets squeeze its image to 45 by 45 at the right: 320 - 265.5 - 9.5 = 45 wide, 90 -
    // 22.5 - 22.5 = 45 high.
    letterCheck_ = std::make_shared<platform::Button>(Rect(0, 0, 320, kHeight));
    letterCheck_->setImageEdgeInsets({22.5, 265.5, 22.5, 9.5});
    // Sets the unchecked image before any edit mode first shows the button.
    checked(false);
    letterCheck_->setHidden(true);
    contentView()->addSubview(letterCheck_);
    auto separator = std::make_shared<platform::View>(Rect(0, 89.5, 320, 0.5));
    separator->setBackgroundColor(rgb(224, 224, 224));
    contentView()->addSubview(separator);
}

void MessageLetterCell::checked(bool marked) {
    const platform::Size size{45, 45};
    if (marked) {
        letterCheck_->setImage(platform::Image::named("checkbox_selected", size));
    } else {
        letterCheck_->setImage(platform::Image::named("checkbox_normal", size));
        // Unchecked rows show the selected image while pressed. A checked row sets only the normal
        // image, so its highlighted image stays as the last unchecked call set it.
        letterCheck_->setImage(platform::Image::named("checkbox_selected", size), platform::ControlState::Highlighted);
    }
}

void MessageLetterCell::setEditing(bool editing, EditingStyle, bool animated) {
    // The screen's own check buttons replace the platform's editing controls.
    platform::TableViewCell::setEditing(editing, EditingStyle::None, animated);
    // An empty callback counts as false, so a cell built without one never shows the check.
    const bool showCheck = editing && screenEditMode_ && screenEditMode_();
    letterTime_->setHidden(showCheck);
    letterCheck_->setHidden(!showCheck);
}
