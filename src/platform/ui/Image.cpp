#include "platform/ui/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"

namespace platform {

namespace {

// The pixel size of encoded PNG/JPEG bytes, read by gdk-pixbuf's loader.
std::optional<Size> pixelSize(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    std::optional<Size> size;
    if (ok)
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            size = Size{double(gdk_pixbuf_get_width(pixbuf)), double(gdk_pixbuf_get_height(pixbuf))};
    g_object_unref(loader);
    return size;
}

}  // namespace

std::shared_ptr<Image> Image::named(const std::string& name, Size placeholderSize) {
    namespace fs = std::filesystem;
    // Names come from the program's own code, but keep them inside the folder anyway.
    bool plain = !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
    if (plain) {
        fs::path dir = Localization::shared().assetsDirectory() / "images";
        struct Candidate {
            std::string file;
            double scale;
        };
        for (auto& c : {Candidate{name + "@2x.png", 2}, Candidate{name + ".png", 1}, Candidate{name + "@2x.jpg", 2},
                        Candidate{name + ".jpg", 1}, Candidate{name, 1}}) {
            std::error_code ec;
            fs::path path = dir / c.file;
            if (!fs::is_regular_file(path, ec)) continue;
            auto bytes = readFile(path);
            if (!bytes) continue;
            if (auto image = fromData(*bytes, c.scale)) {
                image->name_ = name;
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
    auto pixels = pixelSize(bytes);
    if (!pixels || scale <= 0) return nullptr;
    auto image = std::make_shared<Image>(Private{});
    image->size_ = {pixels->width / scale, pixels->height / scale};
    image->scale_ = scale;
    image->encoded_ = bytes;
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

Color Image::solidColor() const { return {color_[0], color_[1], color_[2], color_[3]}; }

}  // namespace platform
