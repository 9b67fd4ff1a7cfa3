#include "platform/ui/PictureHeader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "platform/ui/DecodeBudget.h"
#include "platform/ui/GifDecoder.h"
#include "platform/ui/JpegDecoder.h"
#include "platform/ui/JpegScans.h"
#include "platform/ui/PictureFormat.h"
#include "platform/ui/PngDecoder.h"

namespace platform {

namespace {

std::atomic<int> decodesUnderWay{0};
std::atomic<long> decodesStopped{0};

struct UnderWay {
    UnderWay() { ++decodesUnderWay; }
    ~UnderWay() { --decodesUnderWay; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
};

// A JPEG's header is read by gdk-pixbuf's JPEG loader, fed small pieces
// and told to stop when it announces the size, before it sets aside any
// pixels; its pixels have a decoder of their own, as have PNG's and GIF's,
// and the other loaders gdk-pixbuf may have installed never see outside
// bytes.
constexpr std::size_t kHeaderPiece = 32;

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* header = static_cast<std::optional<PictureHeader>*>(data);
    if (!*header) *header = PictureHeader{width, height};
    // Asking for a size of zero makes the loader give up before it
    // allocates the picture's pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::optional<PictureHeader> readJpegHeader(std::string_view bytes) {
    std::optional<PictureHeader> header;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    if (!loader) return std::nullopt;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &header);
    bool ok = true;
    for (std::size_t at = 0; ok && !header && at < bytes.size();) {
        const auto piece = bytes.substr(at, kHeaderPiece);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(piece.data()), piece.size(), nullptr);
        at += piece.size();
    }
    // A loader stopped early reports the picture as cut short; that is no fault here.
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return header;
}

}  // namespace

PictureDecodeCounts pictureDecodeCounts() { return {decodesUnderWay.load(), decodesStopped.load()}; }

bool withinPixelBudget(const PictureHeader& header, std::uint64_t maxPixels) {
    return header.width > 0 && header.height > 0 && header.pixels() <= maxPixels;
}

std::optional<PictureHeader> readPictureHeader(std::string_view bytes) {
    std::optional<PictureHeader> header;
    switch (pictureFormat(bytes)) {
        case PictureFormat::Gif: return readGifScreen(bytes);
        case PictureFormat::Png: header = readPngHeader(bytes); break;
        case PictureFormat::Jpeg: header = readJpegHeader(bytes); break;
        case PictureFormat::Other: break;
    }
    if (header && (header->width <= 0 || header->height <= 0)) return std::nullopt;
    return header;
}

PictureHeader decodedSize(const PictureHeader& header, std::uint64_t maxDecodedPixels) {
    if (header.width <= 0 || header.height <= 0 || maxDecodedPixels == 0 || header.pixels() <= maxDecodedPixels)
        return header;
    const double factor = std::sqrt(double(maxDecodedPixels) / double(header.pixels()));
    PictureHeader scaled{std::max(1, int(header.width * factor)), std::max(1, int(header.height * factor))};
    // Rounding down keeps within the pixels, unless a sliver's thin side
    // was rounded up to one pixel; then its long side gives way.
    if (scaled.pixels() > maxDecodedPixels) {
        if (scaled.height == 1)
            scaled.width = int(maxDecodedPixels);
        else
            scaled.height = int(maxDecodedPixels);
    }
    return scaled;
}

GdkPixbuf* decodePictureWithinBudget(std::string_view bytes, std::uint64_t maxPixels, std::uint64_t maxDecodedPixels,
                                     const StopDecoding& stop) {
    if (maxPixels == 0) return nullptr;
    const UnderWay underWay;
    // A JPEG is decoded by libjpeg directly, which counts the scans as it
    // reads them and stops past the bound; gdk-pixbuf's loader would draw the
    // whole picture once for every scan.
    if (isJpeg(bytes)) {
        const JpegDecoded jpeg = decodeJpeg(bytes, JpegLimits{maxPixels, maxDecodedPixels, kMaxJpegScans}, stop);
        if (jpeg.fault == JpegDecoded::Fault::Stopped) ++decodesStopped;
        return jpeg.pixbuf;
    }
    // A GIF's frames are judged by their own descriptors, not its screen.
    if (isGif(bytes)) {
        const GifDecoded gif = decodeGif(bytes, GifLimits{maxPixels, maxDecodedPixels}, stop);
        if (gif.fault == GifDecoded::Fault::Stopped) ++decodesStopped;
        return gif.pixbuf;
    }
    // A PNG is decoded by libpng directly, which passes over its text and
    // other chunks unread; gdk-pixbuf's loader inflates and keeps them all
    // before it announces the size.
    if (pictureFormat(bytes) == PictureFormat::Png) {
        const PngDecoded png = decodePng(bytes, PngLimits{maxPixels, maxDecodedPixels}, stop);
        if (png.fault == PngDecoded::Fault::Stopped) ++decodesStopped;
        return png.pixbuf;
    }
    return nullptr;
}

}  // namespace platform
