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

namespace platform {

namespace {

// Only PNG goes to gdk-pixbuf (its loader announces the size before it
// sets aside any pixels), and a JPEG's header; JPEG and GIF pixels have
// decoders of their own, and the other loaders gdk-pixbuf may have
// installed never see outside bytes.
const char* loaderType(std::string_view bytes) {
    switch (pictureFormat(bytes)) {
        case PictureFormat::Png: return "png";
        case PictureFormat::Jpeg: return "jpeg";
        case PictureFormat::Gif:
        case PictureFormat::Other: break;
    }
    return nullptr;
}

struct Watch {
    std::optional<PictureHeader> header;
    std::uint64_t maxPixels = 0;  // zero: stop at the header whatever its size
    std::uint64_t maxDecodedPixels = 0;
    bool enough = false;          // the header is all that is wanted
    bool stopped = false;         // nobody waited while the decode waited for its pixels
    StopDecoding stop;            // asked before each piece once decoding
    std::optional<DecodeLease> lease;  // the picture's share of the decodes' budget
};

std::atomic<int> decodesUnderWay{0};
std::atomic<long> decodesStopped{0};

struct UnderWay {
    UnderWay() { ++decodesUnderWay; }
    ~UnderWay() { --decodesUnderWay; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
};

// Bytes handed to a loader at a time: small ones until the header is
// known, since a loader given a size of zero still inflates every row it
// is fed (a piece of a bomb holds megabytes of rows), and a loader told to
// stop is fed nothing more; then larger ones for the pixels.
constexpr std::size_t kHeaderPiece = 32;
constexpr std::size_t kPixelPiece = 64 * 1024;

// Asking for a size of zero makes each loader give up before it allocates
// the picture's pixels.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    if (!watch->header) watch->header = PictureHeader{width, height};
    bool fits = width > 0 && height > 0 && withinPixelBudget(PictureHeader{width, height}, watch->maxPixels);
    if (watch->maxPixels == 0 || !fits) {
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        watch->enough = true;
        return;
    }
    // The loader makes the pixels once this returns; other decodes share the budget.
    watch->lease = leaseDecodePixels(PictureHeader{width, height}.pixels(), watch->stop);
    if (!watch->lease) {
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        watch->enough = true;
        watch->stopped = true;
        return;
    }
    const PictureHeader decoded = decodedSize(PictureHeader{width, height}, watch->maxDecodedPixels);
    if (decoded.width != width || decoded.height != height)
        gdk_pixbuf_loader_set_size(loader, decoded.width, decoded.height);
}

// Feeds the bytes to a loader of their type; the loader is closed either
// way. Returns the loader's picture (a new reference) when it completed.
GdkPixbuf* feed(std::string_view bytes, Watch& watch) {
    const char* type = loaderType(bytes);
    if (!type) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!loader) return nullptr;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &watch);
    bool ok = true;
    for (std::size_t at = 0; ok && !watch.enough && at < bytes.size();) {
        if (watch.stop && watch.stop()) {
            ++decodesStopped;
            ok = false;
            break;
        }
        const std::size_t length = watch.header ? kPixelPiece : kHeaderPiece;
        const auto piece = bytes.substr(at, length);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(piece.data()), piece.size(), nullptr);
        at += piece.size();
    }
    // A loader stopped early reports the picture as cut short; that is no fault here.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !watch.enough;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

PictureDecodeCounts pictureDecodeCounts() { return {decodesUnderWay.load(), decodesStopped.load()}; }

bool withinPixelBudget(const PictureHeader& header, std::uint64_t maxPixels) {
    return header.width > 0 && header.height > 0 && header.pixels() <= maxPixels;
}

std::optional<PictureHeader> readPictureHeader(std::string_view bytes) {
    if (isGif(bytes)) return readGifScreen(bytes);
    Watch watch;
    if (GdkPixbuf* pixbuf = feed(bytes, watch)) g_object_unref(pixbuf);
    if (watch.header && (watch.header->width <= 0 || watch.header->height <= 0)) return std::nullopt;
    return watch.header;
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
    Watch watch;
    watch.maxPixels = maxPixels;
    watch.maxDecodedPixels = maxDecodedPixels;
    watch.stop = stop;
    GdkPixbuf* pixbuf = feed(bytes, watch);
    if (watch.stopped) ++decodesStopped;
    // A loader that never announced a size has not been held to the budget.
    if (pixbuf && (!watch.header || !withinPixelBudget(*watch.header, maxPixels) ||
                   std::uint64_t(gdk_pixbuf_get_width(pixbuf)) * gdk_pixbuf_get_height(pixbuf) > maxPixels)) {
        g_object_unref(pixbuf);
        return nullptr;
    }
    return pixbuf;
}

}  // namespace platform
