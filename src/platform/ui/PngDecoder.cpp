#include "platform/ui/PngDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <csetjmp>
#include <cstring>

#include "platform/ui/DecodeBudget.h"
#include "platform/ui/PngChunks.h"

namespace platform {

namespace {

using Fault = PngDecoded::Fault;

// Rows decoded between two questions whether anyone still waits.
constexpr png_uint_32 kRowsBetweenStops = 16;

using Reader = PngByteReader;

// One libpng reader over bytes, destroyed with it.
struct Png {
    explicit Png(std::string_view bytes) : reader{bytes} {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPngRead, ignorePngWarning);
        if (png) info = png_create_info_struct(png);
        if (png && info) {
            png_set_read_fn(png, &reader, readPngBytes);
            readOnlyPixelChunks(png);
            inflateWithTheLargestWindow(png);
        }
    }
    ~Png() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;
    bool ready() const { return png && info; }

    Reader reader;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

struct Run {
    PngDecoded result;
    GdkPixbuf* pixbuf = nullptr;
    std::optional<DecodeLease> lease;  // the picture's share of the decodes' budget
};

bool stopped(const StopDecoding& stop) { return stop && stop(); }

// Every step libpng may leave by its error jump; whatever lives past such a
// jump is owned by run, so nothing here needs unwinding.
void decodeInto(Png& p, Run& run, const PngLimits& limits, const StopDecoding& stop) {
    png_structp png = p.png;
    png_infop info = p.info;
    if (setjmp(png_jmpbuf(png))) {
        if (run.result.fault == Fault::None && !p.reader.rowsAllRead) run.result.fault = Fault::Unreadable;
        return;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    p.reader.height = height;
    run.result.header = PictureHeader{int(width), int(height)};
    if (!withinPixelBudget(run.result.header, limits.maxPixels)) {
        run.result.fault = Fault::TooManyPixels;
        return;
    }
    // The picture's pixels are made from here on; other decodes share the budget.
    run.lease = leaseDecodePixels(run.result.header.pixels(), stop);
    if (!run.lease) {
        run.result.fault = Fault::Stopped;
        return;
    }
    // Any kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        run.result.fault = Fault::Unreadable;
        return;
    }
    run.pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(width), int(height));
    if (!run.pixbuf) {
        run.result.fault = Fault::Unreadable;
        return;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(run.pixbuf);
    const auto rowstride = std::size_t(gdk_pixbuf_get_rowstride(run.pixbuf));
    // An interlaced picture's later passes fill in the rows its earlier
    // ones began, so every pass reads into the same picture.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (y % kRowsBetweenStops == 0 && stopped(stop)) {
                run.result.fault = Fault::Stopped;
                return;
            }
            png_read_row(png, pixels + std::size_t(y) * rowstride, nullptr);
        }
    }
}

}  // namespace

std::optional<PictureHeader> readPngHeader(std::string_view bytes) {
    Png p(bytes);
    if (!p.ready()) return std::nullopt;
    if (setjmp(png_jmpbuf(p.png))) return std::nullopt;
    png_read_info(p.png, p.info);
    const PictureHeader header{int(png_get_image_width(p.png, p.info)), int(png_get_image_height(p.png, p.info))};
    if (header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}

PngDecoded decodePng(std::string_view bytes, const PngLimits& limits, const StopDecoding& stop) {
    Run run;
    {
        Png p(bytes);
        if (!p.ready()) {
            run.result.fault = Fault::Unreadable;
            return run.result;
        }
        decodeInto(p, run, limits, stop);
    }
    PngDecoded result = run.result;
    if (result.fault != Fault::None) {
        if (run.pixbuf) g_object_unref(run.pixbuf);
        return result;
    }
    GdkPixbuf* pixbuf = run.pixbuf;
    const PictureHeader wanted = decodedSize(result.header, limits.maxDecodedPixels);
    if (wanted.width != result.header.width || wanted.height != result.header.height) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, wanted.width, wanted.height, GDK_INTERP_BILINEAR);
        g_object_unref(pixbuf);
        pixbuf = scaled;
        if (!pixbuf) {
            result.fault = Fault::Unreadable;
            return result;
        }
    }
    result.pixbuf = pixbuf;
    return result;
}

}  // namespace platform
