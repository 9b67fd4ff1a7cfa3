#include "platform/ui/ImageRedraw.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/DecodeBudget.h"
#include "platform/ui/GifDecoder.h"
#include "platform/ui/JpegDecoder.h"
#include "platform/ui/JpegScans.h"
#include "platform/ui/PictureFormat.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/PngDecoder.h"

namespace platform {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// A JPEG (a camera's picture) is decoded by libjpeg at a smaller size
// straight away, as small as its reductions go while the square drawn from
// it keeps its side; the decoder counts its scans as it reads them, each
// costing work over the whole picture, and no camera or encoder writes more
// than the bound. A picture of several scans has its coefficients kept
// whole whatever size it is drawn at: the decoder judges it by what it
// would hold (JpegLimits::maxHeldBytes), as it judges every JPEG.
PixbufPtr decodeJpegPhoto(const std::string& encoded, int side, SquarePng& result) {
    JpegLimits limits;
    limits.maxPixels = kMaxPickedPicturePixels;
    limits.maxScans = kMaxJpegScans;
    limits.drawnSquareSide = side;
    const JpegDecoded jpeg = decodeJpeg(encoded, limits);
    switch (jpeg.fault) {
        case JpegDecoded::Fault::None: break;
        case JpegDecoded::Fault::TooManyPixels:
            result.why = "the picture has too many pixels";
            result.fault = SquarePng::Fault::TooManyPixels;
            result.pixelLimit = (long long)jpeg.pixelLimit;
            return nullptr;
        case JpegDecoded::Fault::TooManyScans:
            result.why = "the picture has more scans than any encoder writes";
            result.fault = SquarePng::Fault::Unreadable;
            return nullptr;
        case JpegDecoded::Fault::Unreadable:
        case JpegDecoded::Fault::Stopped:
            result.why = "the bytes are no picture this program can read";
            result.fault = SquarePng::Fault::Unreadable;
            return nullptr;
    }
    PixbufPtr decoded(jpeg.pixbuf);
    // Upright as the camera meant it; a new reference either way.
    return PixbufPtr(gdk_pixbuf_apply_embedded_orientation(decoded.get()));
}

// A GIF shows its first frame, read by giflib, which judges the frame by
// its own descriptor before reading its pixels (a frame may be far larger
// than the screen the GIF states); like a JPEG it is drawn no larger than
// the decode budget, since only a small square is kept of it.
PixbufPtr decodeGifPhoto(const std::string& encoded, SquarePng& result) {
    const GifDecoded gif = decodeGif(encoded, GifLimits{kMaxPicturePixels, kMaxDecodedPixels});
    switch (gif.fault) {
        case GifDecoded::Fault::None: return PixbufPtr(gif.pixbuf);
        case GifDecoded::Fault::TooManyPixels:
            result.why = "the picture has too many pixels";
            result.fault = SquarePng::Fault::TooManyPixels;
            result.pixelLimit = (long long)kMaxPicturePixels;
            return nullptr;
        case GifDecoded::Fault::Unreadable:
        case GifDecoded::Fault::Stopped: break;
    }
    result.why = "the bytes are no picture this program can read";
    result.fault = SquarePng::Fault::Unreadable;
    return nullptr;
}

// A PNG is read by libpng, which judges its header before any row and
// passes over its text and other chunks unread; like a GIF it is drawn no
// larger than the decode budget.
PixbufPtr decodePngPhoto(const std::string& encoded, SquarePng& result) {
    const PngDecoded png = decodePng(encoded, PngLimits{kMaxPicturePixels, kMaxDecodedPixels});
    switch (png.fault) {
        case PngDecoded::Fault::None: return PixbufPtr(png.pixbuf);
        case PngDecoded::Fault::TooManyPixels:
            result.why = "the picture has too many pixels";
            result.fault = SquarePng::Fault::TooManyPixels;
            result.pixelLimit = (long long)kMaxPicturePixels;
            return nullptr;
        case PngDecoded::Fault::Unreadable:
        case PngDecoded::Fault::Stopped: break;
    }
    result.why = "the bytes are no picture this program can read";
    result.fault = SquarePng::Fault::Unreadable;
    return nullptr;
}

PixbufPtr decode(const std::string& encoded, int side, SquarePng& result) {
    switch (pictureFormat(encoded)) {
        case PictureFormat::Jpeg: return decodeJpegPhoto(encoded, side, result);
        case PictureFormat::Gif: return decodeGifPhoto(encoded, result);
        case PictureFormat::Png: break;
        case PictureFormat::Other:
            // gdk-pixbuf would hand them to whichever loader claims them,
            // none of which says a picture's size before it has made it.
            result.why = "the bytes are no PNG, JPEG or GIF";
            result.fault = SquarePng::Fault::NotAFormatRead;
            return nullptr;
    }
    return decodePngPhoto(encoded, result);
}

}  // namespace

SquarePng redrawSquarePng(const std::string& encoded, int side) {
    SquarePng result;
    if (side <= 0) {
        result.why = "no size to draw at";
        result.fault = SquarePng::Fault::Unreadable;
        return result;
    }
    if (encoded.size() > kMaxPictureFileBytes) {
        result.why = "the file is too large";
        result.fault = SquarePng::Fault::TooLarge;
        return result;
    }
    PixbufPtr full = decode(encoded, side, result);
    if (!full) return result;
    const int width = gdk_pixbuf_get_width(full.get()), height = gdk_pixbuf_get_height(full.get());
    const int square = std::min(width, height);
    PixbufPtr middle(gdk_pixbuf_new_subpixbuf(full.get(), (width - square) / 2, (height - square) / 2, square, square));
    PixbufPtr scaled(middle ? gdk_pixbuf_scale_simple(middle.get(), side, side, GDK_INTERP_BILINEAR) : nullptr);
    if (!scaled) {
        result.why = "the picture could not be redrawn";
        result.fault = SquarePng::Fault::Unreadable;
        return result;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &size, "png", &error, nullptr)) {
        if (error) g_clear_error(&error);
        result.why = "the picture could not be encoded";
        result.fault = SquarePng::Fault::Unreadable;
        return result;
    }
    result.png = std::string(buffer, size);
    g_free(buffer);
    return result;
}

SquarePng redrawSquarePngFromFile(const std::filesystem::path& file, int side) {
    SquarePng result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        result.why = "not a readable file";
        result.fault = SquarePng::Fault::Unreadable;
        return result;
    }
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxPictureFileBytes) {
        result.why = ec ? "not a readable file" : "the file is too large";
        result.fault = ec ? SquarePng::Fault::Unreadable : SquarePng::Fault::TooLarge;
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.why = "not a readable file";
        result.fault = SquarePng::Fault::Unreadable;
        return result;
    }
    return redrawSquarePngFromStream(in, side);
}

SquarePng redrawSquarePngFromStream(std::istream& in, int side) {
    // The measured size is only a first refusal: a file may grow, or report
    // a size other than what it yields, so the reading is bounded too.
    std::string bytes;
    char chunk[64 * 1024];
    while (in && bytes.size() <= kMaxPictureFileBytes) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (bytes.size() > kMaxPictureFileBytes) {
        SquarePng result;
        result.why = "the file reads longer than the limit";
        result.fault = SquarePng::Fault::TooLarge;
        return result;
    }
    if (in.bad()) {
        SquarePng result;
        result.why = "not a readable file";
        result.fault = SquarePng::Fault::Unreadable;
        return result;
    }
    return redrawSquarePng(bytes, side);
}

}  // namespace platform
