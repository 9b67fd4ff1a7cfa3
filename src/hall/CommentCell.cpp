/*
 * Lays out a comment row's fixed subviews once, inside the cell's content view. The caller fills
 * the labels, sizes the content text and sets the row height.
 */
#include "hall/CommentCell.h"

#include "kit/ShellColors.h"

using platform::Rect;

CommentCell::CommentCell() : TableViewCell(Style::Default, kReuseIdentifier) {
    // With no selection style, tapping a row leaves no highlight.
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(platform::Color::clear());
    photo = std::make_shared<platform::ImageView>(Rect(10, 10, 44, 44));
    // A corner radius of half the 44-point side, together with clipping, makes the photo a circle.
    // The placeholder shows until a caller sets another image.
    photo->setCornerRadius(22);
    photo->setClipsToBounds(true);
    photo->setImage(platform::Image::named("common_photo@2x.jpg", {44, 44}));
    contentView()->addSubview(photo);
    // The button has the photo's frame and is added after it, so it sits on top and takes the taps
    // on the photo.
    photoBtn = std::make_shared<platform::Button>(Rect(10, 10, 44, 44));
    contentView()->addSubview(photoBtn);
    userName = std::make_shared<platform::Label>(Rect(62, 10, 160, 18));
    userName->setFont(platform::Font::system(16));
    userName->setTextColor(platform::Color::black());
    contentView()->addSubview(userName);
    postTime = std::make_shared<platform::Label>(Rect(62, 28, 160, 12));
    postTime->setFont(platform::Font::system(10));
    postTime->setTextColor(rgb(120, 140, 160));
    contentView()->addSubview(postTime);
    // The label starts with zero height and no line limit, so it shows nothing until whoever fills
    // it also sets its height.
    content = std::make_shared<platform::Label>(Rect(62, 40, 240, 0));
    content->setFont(platform::Font::system(12));
    content->setTextColor(rgb(80, 80, 80));
    content->setNumberOfLines(0);
    contentView()->addSubview(content);
    supportBtn = std::make_shared<platform::Button>(Rect(250, 10, 24, 24));
    supportBtn->setImage(platform::Image::named("comment_support@2x", {24, 24}));
    contentView()->addSubview(supportBtn);
    supportNum = std::make_shared<platform::Label>(Rect(276, 10, 40, 24));
    supportNum->setFont(platform::Font::system(12));
    supportNum->setTextColor(platform::Color::black());
    contentView()->addSubview(supportNum);
    // A half-point line at y 59 marks off the row.
    seperator = std::make_shared<platform::View>(Rect(0, 59, 320, 0.5));
    seperator->setBackgroundColor(rgb(220, 220, 220));
    contentView()->addSubview(seperator);
}
