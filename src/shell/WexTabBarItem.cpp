/*
 * Lays out and paints one tab bar item: the selected state picks the image and the title font and
 * colour, titleSize measures the title, imageRect centres the image with the title's height
 * counted in, and titleRect hangs the title under that image, so draw and both rectangles always
 * agree.
 */
#include "shell/WexTabBarItem.h"

#include <cmath>

#include "platform/ui/Painter.h"
#include "kit/ShellColors.h"

using platform::Rect;
using platform::Size;

namespace {
// The tallest a title may be measured in.
constexpr double kTitleMaxHeight = 20;
}  // namespace

// Both states start in the 12-point system font, blue when selected and grey when not.
WexTabBarItem::WexTabBarItem(Rect frame) : Control(frame) {
    selectedTitle_ = {platform::Font::system(12), rgb(38, 151, 245)};
    unselectedTitle_ = {platform::Font::system(12), rgb(138, 138, 138)};
}

void WexTabBarItem::setFinishedSelectedImage(std::shared_ptr<platform::Image> selected,
                                             std::shared_ptr<platform::Image> unselected) {
    // A null argument keeps the image already set, so one state's image can be changed alone.
    if (selected && selected != selectedImage_) selectedImage_ = std::move(selected);
    if (unselected && unselected != unselectedImage_) unselectedImage_ = std::move(unselected);
}

void WexTabBarItem::addNotifyspot(const std::shared_ptr<platform::View>& spot) {
    if (spot) addSubview(spot);
}

const std::shared_ptr<platform::Image>& WexTabBarItem::currentImage() const {
    return isSelected() ? selectedImage_ : unselectedImage_;
}

const WexTabBarItem::TitleAttributes& WexTabBarItem::currentTitleAttributes() const {
    // Every item is made with both attribute sets, so the selected set never
    // needs its fall-back to the unselected one here.
    return isSelected() ? selectedTitle_ : unselectedTitle_;
}

Size WexTabBarItem::titleSize() const {
    if (title_.empty()) return {};
    // Measured on one line no wider than the item, then clamped, so a title measured 30 high comes
    // back 20 high.
    Size measured = platform::measureText(title_, currentTitleAttributes().font, bounds().width(), 1);
    return {std::min(measured.width, bounds().width()), std::min(measured.height, kTitleMaxHeight)};
}

Rect WexTabBarItem::imageRect() const {
    const auto& image = currentImage();
    Size imageSize = image ? image->size() : Size{};
    double w = bounds().width(), h = bounds().height();
    double x = std::round(w / 2 - imageSize.width / 2) + imageOffset_.horizontal;
    double y;
    if (title_.empty())
        y = std::round(h / 2 - imageSize.height / 2) + imageOffset_.vertical;
    else
        y = std::round((h - imageSize.height - titleSize().height) / 2) + imageOffset_.vertical;
    return {x, y, imageSize.width, imageSize.height};
}

Rect WexTabBarItem::titleRect() const {
    if (title_.empty()) return {};
    Size size = titleSize();
    Rect image = imageRect();
    double x = std::round(bounds().width() / 2 - size.width / 2) + titleOffset_.horizontal;
    // The title starts at the image's bottom edge, so the image's offset moves the title with it
    // and the title's vertical offset is the gap between them.
    double y = image.minY() + image.height() + titleOffset_.vertical;
    return {x, y, size.width, size.height};
}

void WexTabBarItem::draw(platform::Painter& painter) const {
    // The base view paints its background first, so image and title land on top of it.
    View::draw(painter);
    if (const auto& image = currentImage()) painter.drawImage(*image, imageRect());
    if (!title_.empty()) {
        const auto& attributes = currentTitleAttributes();
        painter.drawText(title_, titleRect(), attributes.font, attributes.color, platform::TextAlignment::Center, 1);
    }
}
