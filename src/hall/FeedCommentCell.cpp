/*
 * Lays out one comment row at fixed frames for a 320-point-wide list. The frames assume a 50-point
 * row: the card background and the separator at its foot. photoBtn covers userPhoto at the same
 * frame so taps on the picture reach the button. userComment starts with zero height and unlimited
 * lines, and the list's cellForRow resizes it together with bgView and seprator for each comment's
 * text.
 */
#include "hall/FeedCommentCell.h"

#include "kit/ShellColors.h"

using platform::Rect;

FeedCommentCell::FeedCommentCell() : TableViewCell(Style::Default, kReuseIdentifier) {
    // Rows do not highlight on tap. Only the photo and support buttons react.
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(platform::Color::clear());
    addSubViews();
}

void FeedCommentCell::addSubViews() {
    bgView = std::make_shared<platform::View>(Rect(10, 0, 300, 50));
    bgView->setBackgroundColor(platform::Color::white());
    contentView()->addSubview(bgView);
    userPhoto = std::make_shared<platform::ImageView>(Rect(18, 8, 30, 30));
    userPhoto->setCornerRadius(2);
    userPhoto->setClipsToBounds(true);
    contentView()->addSubview(userPhoto);
    // Has the same frame as userPhoto, so it takes the taps on the picture.
    photoBtn = std::make_shared<platform::Button>(Rect(18, 8, 30, 30));
    contentView()->addSubview(photoBtn);
    userName = std::make_shared<platform::Label>(Rect(56, 8, 150, 16));
    userName->setFont(platform::Font::system(14));
    userName->setTextColor(platform::Color::black());
    contentView()->addSubview(userName);
    userTime = std::make_shared<platform::Label>(Rect(56, 24, 150, 14));
    userTime->setFont(platform::Font::system(10));
    userTime->setTextColor(rgb(120, 140, 160));
    contentView()->addSubview(userTime);
    // Zero height until cellForRow sets a frame fitted to the comment's text.
    userComment = std::make_shared<platform::Label>(Rect(48, 40, 240, 0));
    userComment->setFont(platform::Font::system(12));
    userComment->setTextColor(rgb(80, 80, 80));
    userComment->setNumberOfLines(0);
    contentView()->addSubview(userComment);
    userSupport = std::make_shared<platform::Button>(Rect(240, 6, 24, 24));
    userSupport->setImage(platform::Image::named("comment_support@2x", {24, 24}));
    contentView()->addSubview(userSupport);
    supportNum = std::make_shared<platform::Label>(Rect(266, 6, 40, 24));
    supportNum->setFont(platform::Font::system(12));
    supportNum->setTextColor(platform::Color::black());
    contentView()->addSubview(supportNum);
    // Sits on the last half point of the default 50-point row. cellForRow moves it to the foot of
    // taller rows.
    seprator = std::make_shared<platform::View>(Rect(10, 49.5, 300, 0.5));
    seprator->setBackgroundColor(rgb(220, 220, 220));
    contentView()->addSubview(seprator);
}
