#include "account/MessageTableViewCell.h"

#include "account/AccountScreenSupport.h"
#include "platform/ui/Font.h"
#include "kit/ShellColors.h"

using platform::Rect;

MessageTableViewCell::MessageTableViewCell(platform::ConstructionKey, std::function<bool()> screenEditMode)
    : platform::TableViewCell(Style::Default, kIdentifier), screenEditMode_(std::move(screenEditMode)) {}

void MessageTableViewCell::didConstruct() {
    auto container = std::make_shared<platform::View>(Rect(0, 0, 320, kHeight));
    container->setBackgroundColor(platform::Color::clear());
    msgImage_ = accountscreens::imageView(Rect(14, 10, 44, 44), platform::Image::named("common_photo.jpg", {44, 44}));
    container->addSubview(msgImage_);
    msgContent_ = std::make_shared<platform::Label>(Rect(72, 13, 180, 20));
    msgContent_->setBackgroundColor(platform::Color::clear());
    msgContent_->setTextColor(rgb(62, 63, 65));
    msgContent_->setFont(platform::Font::system(15));
    container->addSubview(msgContent_);
    // Under the name and below the time: as wide as the name, up to where
    // the edit mode's check stands, so what the notice says ("shared" and a
    // song's title) is not cut with half the row free.
    msgType_ = std::make_shared<platform::Label>(Rect(72, 34, 180, 15));
    msgType_->setBackgroundColor(platform::Color::clear());
    msgType_->setTextColor(platform::Color::gray(0.5));
    msgType_->setFont(platform::Font::system(11));
    container->addSubview(msgType_);
    msgTime_ = std::make_shared<platform::Label>(Rect(200, 18, 100, 15));
    msgTime_->setBackgroundColor(platform::Color::clear());
    msgTime_->setTextColor(platform::Color::gray(0.5));
    msgTime_->setFont(platform::Font::system(10));
    msgTime_->setTextAlignment(platform::TextAlignment::Right);
    container->addSubview(msgTime_);
    msgCheck_ = std::make_shared<platform::Button>(Rect(0, 0, 320, kHeight));
    msgCheck_->setImageEdgeInsets({9.5, 265.5, 9.5, 9.5});
    checked(false);
    msgCheck_->setHidden(true);
    container->addSubview(msgCheck_);
    auto separator = std::make_shared<platform::View>(Rect(0, 63.5, 320, 0.5));
    separator->setBackgroundColor(rgb(226, 229, 233));
    container->addSubview(separator);
    contentView()->addSubview(container);
}

void MessageTableViewCell::checked(bool marked) {
    const platform::Size size{45, 45};
    if (marked) {
        msgCheck_->setImage(platform::Image::named("checkbox_selected", size));
    } else {
        msgCheck_->setImage(platform::Image::named("checkbox_normal", size));
        msgCheck_->setImage(platform::Image::named("checkbox_selected", size), platform::ControlState::Highlighted);
    }
}

void MessageTableViewCell::setEditing(bool editing, EditingStyle, bool animated) {
    // The screen's own check buttons replace the platform's editing controls.
    platform::TableViewCell::setEditing(editing, EditingStyle::None, animated);
    const bool showCheck = editing && screenEditMode_ && screenEditMode_();
    msgTime_->setHidden(showCheck);
    msgCheck_->setHidden(!showCheck);
}

void MessageTableViewCell::setAttributedText(const std::string& text) {
    // The label draws in one colour, so the whole line takes the source's colour.
    std::string line = accountscreens::localized("label_feed_source");
    if (auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, text);
    else line += text;
    msgType_->setText(line);
    msgType_->setTextColor(rgb(46, 183, 228));
}
