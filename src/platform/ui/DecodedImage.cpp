#include "platform/ui/DecodedImage.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/PngRows.h"

namespace platform {

namespace {

// What an image keeps of its decoding. While a worker decodes it, the image
// holds one with pending set; the worker holds it only weakly, so an image
// that goes away stops its decode.
struct Decoded {
    cairo_surface_t* surface = nullptr;  // nullptr: not decoded, or the bytes could not be
    bool pending = false;
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// RGB(A) rows into Cairo's premultiplied native-endian ARGB32.
cairo_surface_t* toSurface(GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf), rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int dstride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const guchar* s = src + std::ptrdiff_t(y) * rowstride;
        auto* d = reinterpret_cast<uint32_t*>(dst + std::ptrdiff_t(y) * dstride);
        for (int x = 0; x < w; ++x, s += channels) {
            uint32_t a = hasAlpha ? s[3] : 255;
            uint32_t r = s[0] * a / 255, g = s[1] * a / 255, b = s[2] * a / 255;
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* decode(const std::string& bytes, const StopDecoding& stop) {
    // A PNG larger than it is decoded is read row by row into its smaller
    // size: whole, it would first take four bytes for each of its pixels.
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
        const auto header = readPictureHeader(bytes);
        if (header && withinPixelBudget(*header)) {
            const PictureHeader size = decodedSize(*header);
            if (size.pixels() < header->pixels())
                if (cairo_surface_t* surface = decodePngScaled(bytes, size.width, size.height)) return surface;
        }
    }
    cairo_surface_t* surface = nullptr;
    if (GdkPixbuf* pixbuf = decodePictureWithinBudget(bytes, kMaxPicturePixels, kMaxDecodedPixels, stop)) {
        surface = toSurface(pixbuf);
        g_object_unref(pixbuf);
    }
    return surface;
}

// One decode at a time: a screen of pictures waiting to be drawn does not
// take a thread and a picture's worth of memory each, and those whose
// images went away meanwhile are dropped before they start.
const std::shared_ptr<DispatchQueue>& decodingQueue() {
    static const auto queue = DispatchQueue::serial("com.zorvek.picturedecoding");
    return queue;
}

void decodeOnWorker(const Image& image, const std::shared_ptr<Decoded>& marker) {
    std::weak_ptr<Decoded> wanted = marker;
    std::shared_ptr<const std::string> bytes = image.sharedEncoded();
    decodingQueue()->async([wanted, bytes]() mutable {
        if (wanted.expired()) return;
        auto result = std::make_shared<Decoded>();
        result->surface = decode(*bytes, [&wanted] { return wanted.expired(); });
        bytes.reset();
        if (wanted.expired()) return;
        DispatchQueue::main()->async([wanted, result] {
            auto marker = wanted.lock();
            if (!marker) return;
            marker->surface = std::exchange(result->surface, nullptr);
            marker->pending = false;
        });
    });
}

}  // namespace

cairo_surface_t* decodedSurface(const Image& image, const StopDecoding& stop) {
    if (image.encoded().empty()) return nullptr;
    auto cached = std::static_pointer_cast<Decoded>(image.decoded());
    if (cached && !cached->pending) return cached->surface;
    auto decoded = std::make_shared<Decoded>();
    decoded->surface = decode(image.encoded(), stop);
    // A stopped decode is not the picture's last word.
    if (!decoded->surface && stop && stop()) return nullptr;
    image.setDecoded(decoded);
    return decoded->surface;
}

cairo_surface_t* surfaceForDrawing(const Image& image) {
    if (image.encoded().empty()) return nullptr;
    auto cached = std::static_pointer_cast<Decoded>(image.decoded());
    if (cached) return cached->surface;  // nullptr while pending
    if (image.isAsset()) return decodedSurface(image);
    auto marker = std::make_shared<Decoded>();
    marker->pending = true;
    image.setDecoded(marker);
    decodeOnWorker(image, marker);
    return nullptr;
}

std::size_t memoryCost(const Image& image) {
    std::size_t bytes = sizeof(Image) + image.encoded().size();
    if (image.encoded().empty()) return bytes;
    const double scale = image.scale();
    const PictureHeader pixels{int(image.size().width * scale + 0.5), int(image.size().height * scale + 0.5)};
    return bytes + std::size_t(decodedSize(pixels).pixels()) * 4;
}

DecodeState decodeState(const Image& image) {
    auto cached = std::static_pointer_cast<Decoded>(image.decoded());
    if (!cached) return DecodeState::NotStarted;
    return cached->pending ? DecodeState::Decoding : DecodeState::Done;
}

}  // namespace platform
