#include "common/CUSFlashLabel.h"

#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/ui/Painter.h"

using platform::Color;
using platform::Rect;

namespace {

// The spotlight fades from its centre to its rim in this many rings: the
// painter has no gradients, so the soft edge is built from stacked
// translucent discs, each clipping one more copy of the text.
constexpr int kRings = 8;
constexpr double kRingAlpha = 0.25;

}  // namespace

CUSFlashLabel::CUSFlashLabel(Rect frame) : Label(frame) {
    setText("");
    setFont(platform::Font::system(16));
    setTextColor(Color::gray(0.25));
    setBackgroundColor(Color::clear());
}

CUSFlashLabel::~CUSFlashLabel() {
    // Going away ends the sweep without drawing again.
    if (timer_) timer_->invalidate();
}

void CUSFlashLabel::startAnimating() {
    if (timer_) return;
    std::weak_ptr<CUSFlashLabel> weak = std::static_pointer_cast<CUSFlashLabel>(shared_from_this());
    spotlightPoint_ = kSweepStart;
    timer_ = platform::Timer::scheduled(kTickSeconds, true, [weak](const std::shared_ptr<platform::Timer>& timer) {
        if (auto self = weak.lock()) self->tick();
        else timer->invalidate();
    });
}

void CUSFlashLabel::stopAnimating() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    redraw();
}

void CUSFlashLabel::tick() {
    spotlightPoint_ += kStep;
    if (spotlightPoint_ > kRestEnd) spotlightPoint_ = kSweepStart;
    if (spotlightPoint_ <= kSweepEnd) redraw();
}

void CUSFlashLabel::redraw() {
    drawnSpotlightPoint_ = spotlightPoint_;
    ++redrawCount_;
}

Rect CUSFlashLabel::textFrame() const {
    platform::Size text = sizeThatFits({0, 0});
    double lineHeight = platform::measureText("Ag", font()).height;
    Rect b = bounds();
    double x = 0;
    if (textAlignment() == platform::TextAlignment::Center) x = std::ceil(b.width() / 2 - text.width / 2);
    else if (textAlignment() == platform::TextAlignment::Right) x = b.width() - text.width;
    double y = 0;
    if (contentMode_ == platform::ContentMode::Center) y = std::ceil(b.height() / 2 - lineHeight / 2);
    else if (contentMode_ == platform::ContentMode::Bottom) y = b.height() - lineHeight;
    return Rect(b.minX() + x, b.minY() + y, text.width, lineHeight);
}

void CUSFlashLabel::draw(platform::Painter& painter) const {
    View::draw(painter);
    if (text().empty()) return;
    Rect at = textFrame();
    // A little slack so the measured width never ends the text in an ellipsis.
    Rect textRect(at.minX(), at.minY(), at.width() + 1, at.height());
    painter.drawText(text(), textRect, font(), currentTextColor());
    if (!timer_) return;

    double cx = at.minX() + at.width() * drawnSpotlightPoint_;
    double cy = at.minY();
    double radius = 2 * at.height();
    for (int ring = kRings; ring >= 1; --ring) {
        double r = radius * ring / kRings;
        painter.save();
        painter.clipRect(Rect(cx - r, cy - r, 2 * r, 2 * r), r);
        painter.multiplyAlpha(kRingAlpha);
        painter.drawText(text(), textRect, font(), spotlightColor_);
        painter.restore();
    }
}
