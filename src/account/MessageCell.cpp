/*
 * Builds the chat-bubble cell once at construction. The constructor only keeps the type, and
 * didConstruct lays out the photo, the bubble and the time, with type 1 choosing the right-hand
 * photo and the blue colours.
 */
#include "account/MessageCell.h"

#include "account/AccountScreenSupport.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "kit/ShellColors.h"

using platform::Rect;

MessageCell::MessageCell(platform::ConstructionKey, const std::string& reuseIdentifier, int type)
    : platform::TableViewCell(Style::Default, reuseIdentifier), type_(type) {}

void MessageCell::didConstruct() {
    // Only type 1 counts as own; any other value, 0 included, gets the other user's left photo and
    // white bubble.
    const bool own = type_ == 1;
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(platform::Color::clear());
    contentView()->setBackgroundColor(platform::Color::clear());

    // The holder sits at x 277 for own letters (277 + 34 = 311, 9 from a 320-wide row's right
    // edge) and at x 9 otherwise.
    auto holder = std::make_shared<platform::View>(Rect(own ? 277 : 9, 9, 34, 34));
    holder->setBackgroundColor(platform::Color::clear());
    holder->addSubview(accountscreens::imageView(Rect(0, 0, 34, 34), platform::Image::named("hall_photo_bg", {34, 34})));
    photo_ = accountscreens::imageView(Rect(2, 2, 30, 30), platform::Image::named("common_photo.jpg", {30, 30}));
    // A radius of 15, half the 30-point side, with clipping, shows the photo as a circle inside
    // the 34-point frame image.
    photo_->setCornerRadius(15);
    photo_->setClipsToBounds(true);
    holder->addSubview(photo_);
    photoBtn_ = std::make_shared<platform::Button>(Rect(2, 2, 30, 30));
    photoBtn_->setBackgroundColor(platform::Color::clear());
    holder->addSubview(photoBtn_);
    contentView()->addSubview(holder);

    messageBox_ = std::make_shared<platform::View>(Rect(51, 15, 170, 40));
    messageBox_->setCornerRadius(4);
    messageBox_->setClipsToBounds(true);
    messageBox_->setBorderWidth(0.5);
    messageBox_->setBorderColor(own ? rgb(0, 136, 200) : rgb(207, 207, 207));
    messageBox_->setBackgroundColor(own ? rgb(0, 179, 239) : platform::Color::white());
    message_ = std::make_shared<platform::Label>(Rect(10, 10, 150, 20));
    message_->setFont(platform::Font::system(13));
    // Zero lines lets the label wrap to as many lines as its frame holds.
    message_->setNumberOfLines(0);
    message_->setBackgroundColor(platform::Color::clear());
    message_->setTextColor(own ? platform::Color::white() : platform::Color::black());
    messageBox_->addSubview(message_);
    contentView()->addSubview(messageBox_);

    time_ = std::make_shared<platform::Label>(Rect(0, 75, 320, 15), "20:42");
    time_->setBackgroundColor(platform::Color::clear());
    time_->setFont(platform::Font::system(10));
    time_->setTextAlignment(platform::TextAlignment::Center);
    time_->setTextColor(platform::Color::gray(0.67));
    contentView()->addSubview(time_);
}
