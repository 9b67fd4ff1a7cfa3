/*
 * Draws an image view's current image, the highlighted one while highlighted, in the rectangle
 * placement works out from the content mode.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/ui/Painter.h"

namespace platform {

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect{}) {
    image_ = std::move(image);
    if (image_) setFrame(Rect(0, 0, image_->size().width, image_->size().height));
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

Size ImageView::sizeThatFits(Size) const {
    auto image = displayedImage();
    return image ? image->size() : Size{};
}

// A zero or negative image size fills the bounds. Aspect modes scale by the smaller (fit) or
// larger (fill) ratio, then centre: a 100×50 image in 200×200 fits at 200×100 with y 50, or fills
// at 400×200 with x -100. Other modes keep the image's size, centred except along their named
// edge.
Rect ImageView::placement(Size image, Rect b, ContentMode mode) {
    if (image.width <= 0 || image.height <= 0) return b;
    double w = image.width, h = image.height;
    if (mode == ContentMode::ScaleToFill) return b;
    if (mode == ContentMode::AspectFit || mode == ContentMode::AspectFill) {
        double sx = b.width() / w, sy = b.height() / h;
        double s = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
        w *= s;
        h *= s;
    }
    double x = b.minX() + (b.width() - w) / 2;
    double y = b.minY() + (b.height() - h) / 2;
    switch (mode) {
        case ContentMode::Top: y = b.minY(); break;
        case ContentMode::Bottom: y = b.maxY() - h; break;
        case ContentMode::Left: x = b.minX(); break;
        case ContentMode::Right: x = b.maxX() - w; break;
        default: break;
    }
    return Rect(x, y, w, h);
}

void ImageView::draw(Painter& painter) const {
    View::draw(painter);
    auto image = displayedImage();
    if (!image) return;
    painter.drawImage(*image, placement(image->size(), bounds(), contentMode_));
}

}  // namespace platform
