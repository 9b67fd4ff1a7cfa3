/*
 * Makes the Image objects views hold: from a named asset file, from encoded bytes of which only
 * the header is read, or as one solid colour. A named image falls back to a placeholder of the
 * asked size when no candidate file yields an image, so named never returns null.
 */
#include "platform/ui/Image.h"

#include <filesystem>

#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PictureHeader.h"

namespace platform {

std::shared_ptr<Image> Image::named(const std::string& name, Size placeholderSize) {
    namespace fs = std::filesystem;
    // Names come from the program's own code, but keep them inside the folder anyway.
    bool plain = !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
    // An empty name, one containing "..", or one starting with '/' skips the folder search and
    // becomes a placeholder.
    if (plain) {
        fs::path dir = Localization::shared().assetsDirectory() / "images";
        struct Candidate {
            std::string file;
            double scale;
        };
        // Tried in this order; the first that is a regular file, reads, and passes fromData wins.
        // The @2x files are read at scale 2.
        for (auto& c : {Candidate{name + "@2x.png", 2}, Candidate{name + ".png", 1}, Candidate{name + "@2x.jpg", 2},
                        Candidate{name + ".jpg", 1}, Candidate{name, 1}}) {
            std::error_code ec;
            fs::path path = dir / c.file;
            if (!fs::is_regular_file(path, ec)) continue;
            auto bytes = readFile(path);
            if (!bytes) continue;
            if (auto image = fromData(*bytes, c.scale)) {
                image->name_ = name;
                image->asset_ = true;
                return image;
            }
        }
    }
    auto image = std::make_shared<Image>(Private{});
    image->name_ = name;
    image->size_ = placeholderSize;
    image->placeholder_ = true;
    return image;
}

std::shared_ptr<Image> Image::fromData(const std::string& bytes, double scale) {
    // Only the header is read here; pixels are decoded when first drawn, and
    // never for a picture past the budget.
    auto header = readPictureHeader(bytes);
    if (!header || !withinPixelBudget(*header) || scale <= 0) return nullptr;
    auto image = std::make_shared<Image>(Private{});
    // Points are pixels divided by scale: a 120×80 header at scale 2 gives a 60×40 image.
    image->size_ = {header->width / scale, header->height / scale};
    image->scale_ = scale;
    image->encoded_ = std::make_shared<const std::string>(bytes);
    return image;
}

std::shared_ptr<Image> Image::solid(Size size, Color color) {
    auto image = std::make_shared<Image>(Private{});
    image->size_ = size;
    image->solid_ = true;
    image->color_[0] = color.red;
    image->color_[1] = color.green;
    image->color_[2] = color.blue;
    image->color_[3] = color.alpha;
    return image;
}

const std::string& Image::empty() {
    // A function-local static gives encoded() a reference to return for images without bytes.
    static const std::string nothing;
    return nothing;
}

Color Image::solidColor() const { return {color_[0], color_[1], color_[2], color_[3]}; }

}  // namespace platform
