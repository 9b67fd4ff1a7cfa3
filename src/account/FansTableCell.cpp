/*
 * Builds a follow-list row's fixed layout once, at construction. Behind the round photo sits a
 * frame image, and beside it are the nickname label and, at the right, the relation button. A
 * half-point separator closes the bottom of the 61-point row. showRelation changes only the
 * button, choosing its look from a four-entry table indexed by the relation code.
 */
#include "account/FansTableCell.h"

#include "account/AccountScreenSupport.h"
#include "platform/ui/Font.h"
#include "kit/ShellColors.h"

using accountscreens::localized;
using platform::Rect;

FansTableCell::FansTableCell(platform::ConstructionKey) : platform::TableViewCell(Style::Default, kIdentifier) {}

void FansTableCell::didConstruct() {
    setBackgroundColor(platform::Color::clear());
    contentView()->setBackgroundColor(platform::Color::clear());
    contentView()->addSubview(
        accountscreens::imageView(Rect(10, 7, 47, 47), platform::Image::named("fans_photo@2x", {47, 47})));
    // The 44-point photo sits 1.5 points inside the 47-point frame at (10, 7); a radius of 22,
    // half of 44, clips it to a circle.
    photo_ = std::make_shared<platform::ImageView>(Rect(11.5, 8.5, 44, 44));
    photo_->setCornerRadius(22);
    photo_->setClipsToBounds(true);
    contentView()->addSubview(photo_);
    nickName_ = std::make_shared<platform::Label>(Rect(70, 0, 150, 61));
    nickName_->setFont(platform::Font::system(15));
    nickName_->setTextColor(platform::Color::black());
    nickName_->setBackgroundColor(platform::Color::clear());
    contentView()->addSubview(nickName_);
    focusBtn_ = platform::construct<WrapContentButton>(Rect(282, 18, 30, 25));
    focusBtn_->setButtonIcon(platform::Image::named("fans_focus@2x", {13, 13}));
    contentView()->addSubview(focusBtn_);
    // A top of 60.5 plus a height of 0.5 puts the line at 61, the bottom of a row of kHeight.
    auto separator = std::make_shared<platform::View>(Rect(0, 60.5, 320, 0.5));
    separator->setBackgroundColor(rgb(199, 199, 199));
    contentView()->addSubview(separator);
}

void FansTableCell::showRelation(int code) {
    struct Look {
        const char* icon;
        const char* titleKey;
        const char* background;
    };
    // The index is the code. Codes 0 and 3 look the same (follow icon, "label_following", login
    // background); 1 shows mutual following and 2 already followed, both on the followed
    // background.
    static const Look looks[] = {{"fans_focus@2x", "label_following", "login_login1@2x"},
                                 {"fans_eachother@2x", "label_following_eachother", "fans_focused_bg@2x"},
                                 {"focus_focused@2x", "label_has_followed", "fans_focused_bg@2x"},
                                 {"fans_focus@2x", "label_following", "login_login1@2x"}};
    // The range check keeps the index inside the four entries.
    if (code < 0 || code > 3) return;
    const Look& look = looks[code];
    focusBtn_->setButtonIcon(platform::Image::named(look.icon, {13, 13}));
    focusBtn_->setButtonTitle(localized(look.titleKey), platform::Image::named(look.background, {60, 25}));
}
