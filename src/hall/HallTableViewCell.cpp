/*
 * Builds a feed card from fixed frames inside one white, grey-bordered view: the poster row, a
 * wrapping description, the repost line, the cover with its dark band of counts and a centred play
 * button, a comment preview and a comment-count bar. Each builder adds its views in turn, so where
 * frames overlap the later view lies on top. Each tap target is a button laid over the image or
 * label it serves.
 */
#include "hall/HallTableViewCell.h"

#include "platform/foundation/Localization.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

std::shared_ptr<platform::Image> image(const char* name, platform::Size size) {
    return platform::Image::named(name, size);
}

// Every label gets a clear background so the card's white shows through behind its text.
std::shared_ptr<platform::Label> label(Rect frame, platform::Font font, platform::Color color) {
    auto l = std::make_shared<platform::Label>(frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(platform::Color::clear());
    return l;
}

// An icon button of the cover's band with its small count below the icon.
std::shared_ptr<platform::Button> bandButton(double x, const char* icon, std::shared_ptr<platform::Label>& count) {
    auto button = std::make_shared<platform::Button>(Rect(x, 0, 44, 44));
    button->setImage(image(icon, {44, 44}));
    // The count takes the lowest 10 points of the 44-point button, over the icon's bottom edge,
    // and starts at 0.
    count = label(Rect(0, 34, 44, 10), platform::Font::system(8), platform::Color::white());
    count->setTextAlignment(platform::TextAlignment::Center);
    count->setText("0");
    button->addSubview(count);
    return button;
}

}  // namespace

HallTableViewCell::HallTableViewCell(std::string reuseIdentifier)
    : TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    // Cell and content view are clear so only the card shows, inset 10 from the left and 5 from
    // the top.
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(platform::Color::clear());
    contentView()->setBackgroundColor(platform::Color::clear());

    borderView = std::make_shared<platform::View>(Rect(10, 5, kCardWidth, 312));
    borderView->setBackgroundColor(platform::Color::white());
    borderView->setBorderWidth(0.5);
    borderView->setBorderColor(rgb(210, 210, 210));
    borderView->setCornerRadius(1);
    contentView()->addSubview(borderView);

    // Order matters: the repost line, cover, preview and bar are added after the description, so
    // they lie over it where frames meet.
    buildPoster();
    // Zero height with no line limit: it shows no text until given a height, and then wraps to the
    // text width.
    description = label(Rect(8, 60, kTextWidth, 0), platform::Font::system(12), rgb(80, 80, 80));
    description->setNumberOfLines(0);
    borderView->addSubview(description);
    buildRepostLine();
    buildCover();
    buildPreview();
    buildCommentBar();
}

void HallTableViewCell::buildPoster() {
    userPhoto = std::make_shared<platform::ImageView>(Rect(8, 8, 44, 44));
    userPhoto->setCornerRadius(2);
    userPhoto->setClipsToBounds(true);
    borderView->addSubview(userPhoto);
    // Same frame as the photo and added after it, so this button takes the photo's taps.
    photoBtn = std::make_shared<platform::Button>(Rect(8, 8, 44, 44));
    borderView->addSubview(photoBtn);
    userName = label(Rect(60, 12, 180, 16), platform::Font::boldSystem(12), platform::Color::black());
    borderView->addSubview(userName);
    userTime = label(Rect(60, 32, 180, 14), platform::Font::system(10), rgb(150, 150, 150));
    borderView->addSubview(userTime);
    focus = std::make_shared<platform::Button>(Rect(kCardWidth - 44, 8, 44, 44));
    focus->setImage(image("hall_focus1@2x", {44, 44}));
    focus->setImage(image("hall_focus2@2x", {44, 44}), platform::ControlState::Highlighted);
    borderView->addSubview(focus);
    // Shares the focus button's corner and lies over it once shown; it starts hidden and carries
    // tag 1000.
    deleteBtn = platform::construct<platform::Button>(Rect(kCardWidth - 44, 8, 44, 44),
                                       platform::Localization::shared().string("btn_delete"));
    deleteBtn->setTitleColor(rgb(150, 150, 150));
    deleteBtn->setTag(1000);
    deleteBtn->setHidden(true);
    borderView->addSubview(deleteBtn);
}

void HallTableViewCell::buildRepostLine() {
    transView = std::make_shared<platform::View>(Rect(0, 56, kCardWidth, 24));
    transPhoto = std::make_shared<platform::ImageView>(Rect(8, 0, 24, 24));
    transView->addSubview(transPhoto);
    transPhotoBtn = std::make_shared<platform::Button>(Rect(8, 0, 24, 24));
    transView->addSubview(transPhotoBtn);
    // A FeedSourceLabel so the reposted name can take its own colour; the clear button added next
    // covers it for taps.
    transName = std::make_shared<FeedSourceLabel>(Rect(38, 0, 250, 24));
    transName->setFont(platform::Font::system(14));
    transName->setTextColor(platform::Color::black());
    transView->addSubview(transName);
    transNameBtn = std::make_shared<platform::Button>(Rect(38, 0, 250, 24));
    transNameBtn->setBackgroundColor(platform::Color::clear());
    transView->addSubview(transNameBtn);
    borderView->addSubview(transView);
}

void HallTableViewCell::buildCover() {
    coverView = std::make_shared<platform::View>(Rect(0, 60, kCardWidth, kCoverHeight));
    coverBtn = std::make_shared<platform::Button>(Rect(8, 8, kTextWidth, 204));
    coverBtn->setClipsToBounds(true);
    cover = std::make_shared<platform::ImageView>(Rect(0, 0, kTextWidth, 204));
    cover->setContentMode(platform::ContentMode::AspectFill);
    cover->setClipsToBounds(true);
    coverBtn->addSubview(cover);
    coverView->addSubview(coverBtn);

    // Band top is 8 + 204 - 48 = 164, so the half-transparent band covers the bottom 48 points of
    // the 204-point cover image.
    band = std::make_shared<platform::View>(Rect(8, 8 + 204 - 48, kTextWidth, 48));
    band->setBackgroundColor({0, 0, 0, 0.5});
    songName = label(Rect(8, 6, 140, 18), platform::Font::system(14), platform::Color::white());
    band->addSubview(songName);
    singerName = label(Rect(8, 26, 140, 14), platform::Font::system(10), rgb(200, 200, 200));
    band->addSubview(singerName);
    // Buttons at x 150, 194 and 238 are 44 apart and 44 wide, so they sit edge to edge; each call
    // also stores its count label in the passed member.
    listenBtn = bandButton(150, "hall_listen@2x", numPlay);
    markBtn = bandButton(194, "hall_mark@2x", numMark);
    shareBtn = bandButton(238, "hall_share@2x", numShare);
    band->addSubview(listenBtn);
    band->addSubview(markBtn);
    band->addSubview(shareBtn);
    coverView->addSubview(band);

    // Centred on the cover.
    play = std::make_shared<platform::Button>(Rect(8 + (kTextWidth - 48) / 2, 8 + (204 - 48) / 2, 48, 48));
    // The frame above gives y 8 + (204 - 48) / 2 = 86, so the 48-point button's middle, 110,
    // matches the cover's middle, 8 + 102.
    play->setImage(image("hall_pause@2x", {48, 48}));
    coverView->addSubview(play);
    borderView->addSubview(coverView);
}

void HallTableViewCell::buildPreview() {
    victorContent = std::make_shared<platform::View>(Rect(0, 280, kCardWidth, kPreviewHeight));
    auto mark = std::make_shared<platform::View>(Rect(8, 10, 3, 15));
    mark->setBackgroundColor(rgb(0, 172, 244));
    victorContent->addSubview(mark);
    auto title = label(Rect(16, 0, 200, 35), platform::Font::system(15), platform::Color::black());
    // The heading is fixed text, not read from Localization as the delete title is.
    title->setText("最新评论");
    victorContent->addSubview(title);
    // The comment row sits below the 35-point heading: photo, name, a two-line comment and the
    // support count at the right.
    victorView2 = std::make_shared<platform::View>(Rect(0, 35, kCardWidth, 75));
    victorPhoto2 = std::make_shared<platform::ImageView>(Rect(8, 8, 32, 32));
    victorView2->addSubview(victorPhoto2);
    victorPhotoBtn = std::make_shared<platform::Button>(Rect(8, 8, 32, 32));
    victorView2->addSubview(victorPhotoBtn);
    victorName2 = label(Rect(48, 8, 170, 16), platform::Font::boldSystem(12), platform::Color::black());
    victorView2->addSubview(victorName2);
    victorDes2 = label(Rect(48, 26, 240, 40), platform::Font::system(14), rgb(160, 160, 160));
    victorDes2->setNumberOfLines(2);
    victorView2->addSubview(victorDes2);
    auto support = std::make_shared<platform::ImageView>(Rect(232, 8, 16, 16));
    support->setImage(image("comment_support@2x", {16, 16}));
    victorView2->addSubview(support);
    victorSupport2 = label(Rect(252, 8, 40, 16), platform::Font::system(10), rgb(160, 160, 160));
    victorView2->addSubview(victorSupport2);
    victorContent->addSubview(victorView2);
    borderView->addSubview(victorContent);
}

void HallTableViewCell::buildCommentBar() {
    // The bar starts at y 280 like the preview and spans the card; its background image changes
    // while pressed.
    moreBtn = std::make_shared<platform::Button>(Rect(0, 280, kCardWidth, kBarHeight));
    moreBtn->setBackgroundImage(image("user_addbg1@2x", {kCardWidth, kBarHeight}));
    moreBtn->setBackgroundImage(image("user_addbg2@2x", {kCardWidth, kBarHeight}), platform::ControlState::Highlighted);
    auto line = std::make_shared<platform::View>(Rect(0, 0, kCardWidth, 0.5));
    line->setBackgroundColor(rgb(220, 220, 220));
    // The hairline takes no touches, so presses on it reach the bar button.
    line->setUserInteractionEnabled(false);
    moreBtn->addSubview(line);
    moreIcon = std::make_shared<platform::ImageView>(Rect(0, 9, 16, 14));
    moreIcon->setImage(image("hall_discuss@2x", {16, 14}));
    moreBtn->addSubview(moreIcon);
    numDiscuss = label(Rect(20, 0, 100, kBarHeight), platform::Font::system(12), rgb(150, 150, 150));
    moreBtn->addSubview(numDiscuss);
    borderView->addSubview(moreBtn);
}

void HallTableViewCell::setAttributedTransName(const std::string& name) {
    const std::string format = platform::Localization::shared().string("label_feed_source");
    // The format ends with its only placeholder, so the name forms the text's end.
    std::string text = format;
    // rfind takes the last %@; with none, the name is appended after the format.
    auto at = text.rfind("%@");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    else
        text += name;
    transName->setText(text);
    // With the format ending in %@, the name starts two bytes before the format's end: format
    // "from %@" (7 bytes) and name "Ann" give "from Ann", coloured from byte 5 for 3 bytes. A
    // format under 2 bytes colours from 0.
    std::size_t start = format.size() >= 2 ? format.size() - 2 : 0;
    transName->setColoredRange(start, name.size(), sourceNameColor());
}
