#include "tasks/VLProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Painter.h"
#include "kit/ShellColors.h"

VLProgressView::VLProgressView(platform::Rect frame) : View(frame) { setBackgroundColor(platform::Color::clear()); }

double VLProgressView::sweepAngle() const { return std::clamp(double(percent_), 0.0, 1.0) * 2 * M_PI; }

void VLProgressView::draw(platform::Painter& painter) const {
    const double sweep = sweepAngle();
    if (sweep <= 0) return;
    const platform::Rect b = bounds();
    const platform::Point centre{b.midX(), b.midY()};
    const double radius = b.width() / 2;
    const platform::Color colour = rgb(176, 238, 249);
    // The painter has no path fill: the sector is laid down as close radial
    // strokes from 12 o'clock, clockwise on screen (y grows downwards).
    const double start = 3 * M_PI / 2;
    const double step = std::min(0.5 / std::max(radius, 1.0), sweep);
    for (double a = 0; a <= sweep + 1e-9; a += step) {
        const double angle = start + std::min(a, sweep);
        painter.drawLine(centre, {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)}, colour, 1.5);
    }
}
