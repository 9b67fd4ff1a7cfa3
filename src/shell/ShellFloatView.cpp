/*
 * Draws the floating disc as three centred circles (dark, blue, pale), sized from the shorter side
 * less 4: a 59 by 60 view gives a 55-point disc.
 */
#include "shell/ShellFloatView.h"

#include "platform/ui/Painter.h"
#include "shell/ShellColors.h"

void ShellFloatView::draw(platform::Painter& painter) const {
    View::draw(painter);
    auto b = bounds();
    double side = std::min(b.width(), b.height()) - 4;
    platform::Rect disc(b.midX() - side / 2, b.midY() - side / 2, side, side);
    painter.fillEllipse(disc, rgb(40, 40, 40, 0.9));
    painter.fillEllipse(disc.insetBy(side * 0.33, side * 0.33), rgb(38, 151, 245));
    painter.fillEllipse(disc.insetBy(side * 0.46, side * 0.46), rgb(247, 247, 247));
}
