#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

namespace platform {

// An image as views hold it: its size in points and its encoded bytes (PNG
// or JPEG), decoded by the renderer when drawn. A named image comes from the
// assets' images folder; a name with no file gives a neutral placeholder of
// the size asked for, so a missing picture never breaks a screen.
class Image : public Object {
public:
    // "<assets>/images/<name>.png" (or @2x, or .jpg). placeholderSize is used
    // when no file has that name.
    static std::shared_ptr<Image> named(const std::string& name, Size placeholderSize = {40, 40});
    // Decodes enough of the bytes to know the size; nullptr when they are no
    // image this program can read.
    static std::shared_ptr<Image> fromData(const std::string& bytes, double scale = 2);
    // A plain image of one colour (the solid-colour images of buttons and bars).
    static std::shared_ptr<Image> solid(Size size, Color color);

    Size size() const { return size_; }
    double scale() const { return scale_; }
    const std::string& name() const { return name_; }
    // Empty for placeholders and solids.
    const std::string& encoded() const { return encoded_ ? *encoded_ : empty(); }
    // The same bytes, for a worker that decodes them after the image may be gone.
    std::shared_ptr<const std::string> sharedEncoded() const { return encoded_; }
    // One of the program's own pictures (from the assets), not one from outside.
    bool isAsset() const { return asset_; }
    bool isPlaceholder() const { return placeholder_; }
    bool isSolid() const { return solid_; }
    Color solidColor() const;

    // The renderer keeps its decoded pixels here, so they live as long as
    // the image and are decoded once. Main thread, or the image's only holder.
    const std::shared_ptr<void>& decoded() const { return decoded_; }
    void setDecoded(std::shared_ptr<void> pixels) const { decoded_ = std::move(pixels); }

    struct Private {};
    Image(Private) {}

private:
    Size size_;
    double scale_ = 2;
    std::string name_;
    static const std::string& empty();

    std::shared_ptr<const std::string> encoded_;
    bool asset_ = false;
    bool placeholder_ = false;
    bool solid_ = false;
    double color_[4] = {0, 0, 0, 0};
    mutable std::shared_ptr<void> decoded_;
};

}  // namespace platform
