#include "settings/TopViewCell.h"

TopViewCell::TopViewCell(platform::Rect frame) : View(frame) {
    setUserInteractionEnabled(true);
    cover_ = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 320, frame.height()));
}

std::shared_ptr<TopViewCell> TopViewCell::make(platform::Rect frame) {
    auto cell = std::make_shared<TopViewCell>(frame);
    // Children are added once the page is owned, so they know their parent.
    cell->addSubview(cell->cover_);
    return cell;
}
