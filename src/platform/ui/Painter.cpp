/*
 * Default tiled drawing: it draws every tile that meets the area, clipped to that area.
 */
#include "platform/ui/Painter.h"

#include <cmath>

namespace platform {

void Painter::drawImageTiled(const Image& image, Rect area, Rect tile) {
    if (area.isEmpty() || tile.isEmpty()) return;
    // The tiles that meet the area, and only those.
    const double firstX = tile.minX() + std::floor((area.minX() - tile.minX()) / tile.width()) * tile.width();
    const double firstY = tile.minY() + std::floor((area.minY() - tile.minY()) / tile.height()) * tile.height();
    save();
    clipRect(area);
    for (double y = firstY; y < area.maxY(); y += tile.height())
        for (double x = firstX; x < area.maxX(); x += tile.width())
            drawImage(image, Rect(x, y, tile.width(), tile.height()));
    restore();
}

}  // namespace platform
