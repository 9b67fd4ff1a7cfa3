/*
 * Builds a tappable banner page whose cover image spans a fixed 320 width and the frame's full
 * height.
 */
#include "settings/TopViewCell.h"

TopViewCell::TopViewCell(platform::ConstructionKey, platform::Rect frame) : View(frame) {
    setUserInteractionEnabled(true);
    cover_ = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 320, frame.height()));
}

void TopViewCell::didConstruct() {
    addSubview(cover_);
}
