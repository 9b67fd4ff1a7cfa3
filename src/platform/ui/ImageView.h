#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

class Painter;

// How an image is placed in a view whose size differs from the image's.
enum class ContentMode { ScaleToFill, AspectFit, AspectFill, Center, Top, Bottom, Left, Right };

// Shows one image, or its highlighted image while highlighted (a table cell
// highlights its image view while the cell is selected).
class ImageView : public View {
public:
    // Image views take no touches of their own, as on the platform.
    explicit ImageView(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }

    // The image drawn now: the highlighted one while highlighted, if set.
    std::shared_ptr<Image> displayedImage() const;
    // The image's size, or zero without an image.
    Size sizeThatFits(Size) const override;
    // Where an image of imageSize lands in bounds under mode.
    static Rect placement(Size imageSize, Rect bounds, ContentMode mode);

    void draw(Painter& painter) const override;

private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
};

}  // namespace platform
