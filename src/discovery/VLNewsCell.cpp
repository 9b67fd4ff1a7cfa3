/*
 * Builds and fills one row of the stored-message list. The constructor lays out fixed-position
 * subviews once: an icon, a text bar holding title, badge, time and description, an unread dot, a
 * hidden check button, and separator lines. configure copies a stored item into them, then
 * relayoutText sizes the title to its text and places the badge right after it. Edit mode narrows
 * the text bar and shows the check button, while the table's own editing stays off.
 */
#include "discovery/VLNewsCell.h"

#include <cstdlib>

#include "common/TimeUtils.h"
#include "discovery/DiscoveryRequests.h"
#include "platform/ui/Painter.h"
#include "kit/ShellColors.h"
#include "storage/DBNewsItem.h"

using platform::Rect;

namespace {

// A half-point separator across the full cell width at height y.
std::shared_ptr<platform::View> line(double y) {
    auto l = std::make_shared<platform::View>(Rect(0, y, 320, 0.5));
    l->setBackgroundColor(rgb(224, 224, 224));
    return l;
}

// A round outline: the radius is half the width, so a 24-wide square becomes a circle of radius
// 12. It ignores touches so they reach the button beneath.
std::shared_ptr<platform::View> ring(Rect frame) {
    auto r = std::make_shared<platform::View>(frame);
    r->setBackgroundColor(platform::Color::clear());
    r->setBorderWidth(0.5);
    r->setBorderColor(platform::Color::gray(0.6));
    r->setCornerRadius(frame.width() / 2);
    r->setUserInteractionEnabled(false);
    return r;
}

}  // namespace

VLNewsCell::VLNewsCell() : TableViewCell(Style::Default, kReuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    auto content = contentView();
    content->setBackgroundColor(platform::Color::white());
    auto icon = std::make_shared<platform::ImageView>(Rect(15, 15, 30, 30));
    icon->setImage(platform::Image::named("news_icon@2x", {30, 30}));
    content->addSubview(icon);

    // The texts sit inside textBar_ so that edit mode can narrow all of them by changing one
    // frame's width.
    textBar_ = std::make_shared<platform::View>(Rect(50, 0, kTextWidth, kHeight));
    textBar_->setBackgroundColor(platform::Color::clear());
    content->addSubview(textBar_);
    title_ = std::make_shared<platform::Label>(Rect(0, 10, kTextWidth - 70, 20));
    title_->setFont(platform::Font::system(15));
    title_->setTextColor(platform::Color::black());
    textBar_->addSubview(title_);
    const std::string badge = discovery::text("label_events");
    // The badge is as wide as its localized text plus 5 points; for example, text 30 points wide
    // gives a 35-point badge.
    const double badgeWidth = platform::measureText(badge, platform::Font::system(10)).width + 5;
    events_ = std::make_shared<platform::Label>(Rect(0, 14, badgeWidth, 12), badge);
    events_->setFont(platform::Font::system(10));
    events_->setTextColor(platform::Color::white());
    events_->setTextAlignment(platform::TextAlignment::Center);
    events_->setBackgroundColor(rgb(51, 180, 241));
    events_->setCornerRadius(2);
    textBar_->addSubview(events_);
    // The time takes the bar's last 70 points, which is why the title starts 70 points narrower.
    time_ = std::make_shared<platform::Label>(Rect(kTextWidth - 70, 15, 70, 20));
    time_->setFont(platform::Font::system(10));
    time_->setTextColor(platform::Color::gray(0.5));
    time_->setTextAlignment(platform::TextAlignment::Right);
    textBar_->addSubview(time_);
    content_ = std::make_shared<platform::Label>(Rect(0, 30, kTextWidth, 18));
    content_->setFont(platform::Font::system(12));
    content_->setTextColor(rgb(84, 84, 84));
    textBar_->addSubview(content_);

    // The unread dot is a white circle with a smaller filled circle inset 1 point on each side,
    // which gives it a thin rim.
    indicator_ = std::make_shared<platform::View>(Rect(41, 11, 8, 8));
    indicator_->setBackgroundColor(platform::Color::white());
    indicator_->setCornerRadius(4);
    auto dot = std::make_shared<platform::View>(Rect(1, 1, 6, 6));
    dot->setBackgroundColor(rgb(255, 0, 0));
    dot->setCornerRadius(3);
    indicator_->addSubview(dot);
    content->addSubview(indicator_);

    // The button covers the right 50 points at full row height. Its tag, set by configure, tells
    // the controller which row was tapped.
    checkButton_ = platform::construct<platform::Button>(Rect(270, 0, 50, kHeight));
    checkButton_->setBackgroundColor(platform::Color::clear());
    checkButton_->setAccessibilityLabel("check");
    checkButton_->addSubview(ring(Rect(11, 18, 24, 24)));
    // The filled center that marks a checked message. It ignores touches so they reach the button.
    checkLayer_ = std::make_shared<platform::View>(Rect(17, 24, 12, 12));
    checkLayer_->setBackgroundColor(rgb(57, 171, 101));
    checkLayer_->setUserInteractionEnabled(false);
    checkButton_->addSubview(checkLayer_);
    checkButton_->setHidden(true);
    content->addSubview(checkButton_);

    // Every row has a bottom line. configure shows the top line only on row 0, so adjacent rows
    // never draw two lines.
    topLine_ = line(0);
    content->addSubview(topLine_);
    content->addSubview(line(59.5));
}

void VLNewsCell::configure(const DBNewsItem& item, int row) {
    title_->setText(item.title);
    // sortkey is parsed as a numeric timestamp; a non-numeric key becomes 0 through atof.
    time_->setText(TimeUtils::changeTimeStampToAutoStyle1Time(std::atof(item.sortkey.c_str())));
    content_->setText(item.desc);
    topLine_->setHidden(row != 0);
    indicator_->setHidden(item.read);
    checkButton_->setTag(row);
    checkLayer_->setHidden(!item.checked);
    events_->setHidden(item.type != DBNewsItem::kTypeSystemMessage);
    // The relayout runs after the text and badge changes because the title width depends on both.
    relayoutText();
}

// The title width is its measured text width, capped by the room left after the 70-point time
// column and a visible badge. For example, a 255 bar with a 35 badge leaves 150, so a 200-wide
// title is cut to 150 and the badge sits at x 150.
void VLNewsCell::relayoutText() {
    const double width = textBar_->frame().width();
    time_->setFrame(Rect(width - 70, 15, 70, 20));
    const double badge = events_->isHidden() ? 0 : events_->frame().width();
    // Clamped at zero so a very narrow bar never gives a negative width.
    const double room = std::max(0.0, width - 70 - badge);
    const double titleWidth = std::min(room, platform::measureText(title_->text(), platform::Font::system(15)).width);
    title_->setFrame(Rect(0, 10, titleWidth, 20));
    auto frame = events_->frame();
    events_->setFrame(Rect(titleWidth, frame.minY(), frame.width(), frame.height()));
    content_->setFrame(Rect(0, 30, width, 18));
}

void VLNewsCell::setHighlighted(bool highlighted, bool animated) {
    TableViewCell::setHighlighted(highlighted, animated);
    // The background goes back to white because that is the constructor's color.
    contentView()->setBackgroundColor(highlighted ? rgb(240, 240, 240) : platform::Color::white());
}

void VLNewsCell::applyEditing(bool editing) {
    auto frame = textBar_->frame();
    // The bar starts at x 50, so a width of 220 ends it at x 270, where the check button begins;
    // 255 lets the text run under the hidden button.
    textBar_->setFrame(Rect(frame.minX(), frame.minY(), editing ? kEditingTextWidth : kTextWidth, frame.height()));
    relayoutText();
}

void VLNewsCell::setEditing(bool editing, EditingStyle, bool animated) {
    // The table's own editing controls are not used: the check button is.
    TableViewCell::setEditing(false, EditingStyle::None, false);
    // Leaving edit mode hides the check button at once, before the bar widens. Entering shows it
    // only after the bar has narrowed.
    if (!editing) checkButton_->setHidden(true);
    if (!animated) {
        applyEditing(editing);
        checkButton_->setHidden(!editing);
        return;
    }
    // The weak pointer means a pending animation never keeps a released cell alive.
    std::weak_ptr<VLNewsCell> weak = std::static_pointer_cast<VLNewsCell>(shared_from_this());
    platform::View::animate(
        0.2, [weak, editing] { if (auto self = weak.lock()) self->applyEditing(editing); },
        [weak, editing](bool) {
            if (auto self = weak.lock(); self && editing) self->checkButton_->setHidden(false);
        });
}
