/*
 * Builds the settings row's fixed layout once: a white content area, a bold 15-point dark-grey
 * title at (20, 10), and four grey hairlines framing a 310×44 row. The top hairline is kept as
 * topIdicator_ so the list can hide it.
 */
#include "settings/MoreTableViewCell.h"

using platform::Color;
using platform::Rect;

namespace {

// A hairline in the shared light grey, 211/255 per channel.
std::shared_ptr<platform::View> line(Rect frame) {
    auto v = std::make_shared<platform::View>(frame);
    v->setBackgroundColor(Color{211 / 255.0, 211 / 255.0, 211 / 255.0, 1});
    return v;
}

}  // namespace

MoreTableViewCell::MoreTableViewCell(std::string reuseIdentifier)
    : TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    auto content = contentView();
    content->setBackgroundColor(Color::white());
    contentText_ = std::make_shared<platform::Label>(Rect(20, 10, 200, 22));
    contentText_->setFont(platform::Font::boldSystem(15));
    contentText_->setTextColor(Color{73 / 255.0, 73 / 255.0, 73 / 255.0, 1});
    contentText_->setBackgroundColor(Color::clear());
    content->addSubview(contentText_);
    content->addSubview(line(Rect(0, 0, 0.5, 44)));
    // The right edge sits at 309.5, so its half-point width ends exactly at 310.
    content->addSubview(line(Rect(309.5, 0, 0.5, 44)));
    content->addSubview(line(Rect(0, 43.5, 310, 0.5)));
    topIdicator_ = line(Rect(0, 0, 310, 0.5));
    content->addSubview(topIdicator_);
}
