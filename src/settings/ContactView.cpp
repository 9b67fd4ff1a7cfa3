#include "settings/ContactView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Painter.h"

using platform::Color;
using platform::Rect;

namespace {
const platform::Font kTitleFont = platform::Font::system(14);
constexpr double kRightMargin = 8;
}

ContactView::ContactView(platform::ConstructionKey, Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
    setBorderWidth(0.5);
    setBorderColor(Color{182 / 255.0, 191 / 255.0, 196 / 255.0, 1});
    titleLb_ = std::make_shared<platform::Label>(Rect(25, 0, 0, 37));
    titleLb_->setBackgroundColor(Color::clear());
    titleLb_->setTextColor(Color::black());
    titleLb_->setFont(kTitleFont);
    msgLb_ = std::make_shared<platform::Label>(Rect(27, 0, 150, 37));
    msgLb_->setBackgroundColor(Color::clear());
    msgLb_->setTextColor(Color{122 / 255.0, 122 / 255.0, 127 / 255.0, 1});
    msgLb_->setFont(platform::Font::system(15));
}

void ContactView::didConstruct() {
    addSubview(titleLb_);
    addSubview(msgLb_);
}

void ContactView::setTitleStr(const std::string& title, const std::string& msg) {
    titleLb_->setText(title);
    msgLb_->setText(msg);
    double width = platform::measureText(title, kTitleFont, 0, 1).width;
    titleLb_->setFrame(Rect(25, 0, width, 37));
    // At least the usual 150 points, and as far as the row reaches when the
    // text needs it, so an address longer than 150 points is not cut while
    // the row still has room.
    const double x = width + 27;
    const double room = frame().width() - x - kRightMargin;
    const double needed = platform::measureText(msg, msgLb_->font(), 0, 1).width;
    msgLb_->setFrame(Rect(x, 0, std::max(150.0, std::min(room, std::ceil(needed))), 37));
    setNeedsLayout();
}
