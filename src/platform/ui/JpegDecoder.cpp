#include "platform/ui/JpegDecoder.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <csetjmp>
#include <optional>
#include <string>

#include "platform/ui/DecodeBudget.h"
#include "platform/ui/ExifOrientation.h"

namespace platform {

namespace {

using Fault = JpegDecoded::Fault;

// Rows of output decoded between two questions whether anyone still waits.
constexpr JDIMENSION kRowsBetweenStops = 16;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endReached = false;   // the bytes ended before an end-of-image marker
    bool dataMissing = false;  // and the decoder then needed bits that were not there
};

// libjpeg ends a decode it cannot go on with through this, never returning.
[[noreturn]] void onError(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(error->jump, 1);
}

// Warnings are not printed: stray bytes between markers or damaged data are
// the sender's affair, and the decode goes on as libjpeg decides. Kept are
// the end of the bytes before an end-of-image marker (cameras and senders
// leave the marker out of pictures that are whole) and, after it, the
// decoder running out of a scan's data, which means rows are missing.
void onMessage(j_common_ptr cinfo, int level) {
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) error->endReached = true;
    if (cinfo->err->msg_code == JWRN_HIT_MARKER && error->endReached) error->dataMissing = true;
}

// The largest of libjpeg's own reductions (1/2, 1/4, 1/8) that still gives
// at least the wanted size; the rest of the way is a scale of the result.
unsigned int reduction(const jpeg_decompress_struct& cinfo, const PictureHeader& wanted) {
    for (unsigned int denominator : {8u, 4u, 2u}) {
        const auto width = (cinfo.image_width + denominator - 1) / denominator;
        const auto height = (cinfo.image_height + denominator - 1) / denominator;
        if (width >= JDIMENSION(wanted.width) && height >= JDIMENSION(wanted.height)) return denominator;
    }
    return 1;
}

int orientationOf(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        const int orientation =
            exifOrientation(std::string_view(reinterpret_cast<const char*>(marker->data), marker->data_length));
        if (orientation) return orientation;
    }
    return 0;
}

// CMYK as Adobe writes it (inverted) or as the standard means it.
void cmykRowToRgb(const JSAMPLE* cmyk, guchar* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int c = inverted ? cmyk[0] : 255 - cmyk[0], m = inverted ? cmyk[1] : 255 - cmyk[1],
                  y = inverted ? cmyk[2] : 255 - cmyk[2], k = inverted ? cmyk[3] : 255 - cmyk[3];
        rgb[0] = guchar(c * k / 255);
        rgb[1] = guchar(m * k / 255);
        rgb[2] = guchar(y * k / 255);
    }
}

// A progressive picture whose bytes end without an end-of-image marker is
// whole only when every coefficient of every component was refined to its
// last bit (libjpeg's coef_bits: -1 never sent, else the bit reached); a
// sequential one of several scans, when each component had its scan.
bool scansMissing(const jpeg_decompress_struct& cinfo, unsigned componentsSeen) {
    if (cinfo.progressive_mode) {
        if (!cinfo.coef_bits) return true;
        for (int c = 0; c < cinfo.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (cinfo.coef_bits[c][k] != 0) return true;
        return false;
    }
    for (int c = 0; c < cinfo.num_components && c < 32; ++c)
        if (!(componentsSeen & (1u << c))) return true;
    return false;
}

unsigned componentsOfScan(const jpeg_decompress_struct& cinfo) {
    unsigned seen = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        const int index = cinfo.cur_comp_info[i] ? cinfo.cur_comp_info[i]->component_index : 0;
        if (index >= 0 && index < 32) seen |= 1u << index;
    }
    return seen;
}

// Cut short means rows or scans are missing, not only the closing marker.
bool cutShort(const jpeg_decompress_struct& cinfo, const ErrorManager& error, unsigned componentsSeen) {
    return error.endReached && (error.dataMissing || scansMissing(cinfo, componentsSeen));
}

// The size a picture drawn as a square of side from its middle needs: its
// shorter side that side, its shape kept; never larger than wanted.
PictureHeader forSquare(const PictureHeader& header, int side, const PictureHeader& wanted) {
    const int shorter = std::min(header.width, header.height);
    if (side <= 0 || side >= shorter) return wanted;
    const auto along = [&](int length) { return int((std::uint64_t(length) * side + shorter - 1) / shorter); };
    const PictureHeader square{std::max(side, along(header.width)), std::max(side, along(header.height))};
    return square.pixels() < wanted.pixels() ? square : wanted;
}

// The coefficients libjpeg keeps for a picture of several scans: every
// component's blocks, padded to whole units of its sampling, 64 of 2 bytes.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        const auto roundUp = [](std::uint64_t n, std::uint64_t unit) { return unit ? (n + unit - 1) / unit * unit : n; };
        bytes += roundUp(component.width_in_blocks, std::uint64_t(component.h_samp_factor)) *
                 roundUp(component.height_in_blocks, std::uint64_t(component.v_samp_factor)) * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

// A budget pixel is what a picture decoded whole holds of it: four bytes.
constexpr std::uint64_t kBytesPerBudgetPixel = 4;

struct Run {
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    GdkPixbuf* pixbuf = nullptr;
    JpegDecoded result;
    int orientation = 0;
    PictureHeader wanted;
    std::optional<DecodeLease> lease;  // the picture's share of the decodes' budget
    unsigned componentsSeen = 0;  // a bit for each component a scan carried
};

bool stopped(const StopDecoding* stop) { return stop && *stop && (*stop)(); }

// Holds no object with a destructor between setjmp and the libjpeg calls
// that may leave through longjmp; all it makes lives in run.
void decodeInto(Run& run, std::string_view bytes, const JpegLimits& limits, const StopDecoding* stop) {
    jpeg_decompress_struct& cinfo = run.cinfo;
    cinfo.err = jpeg_std_error(&run.error.pub);
    run.error.pub.error_exit = onError;
    run.error.pub.emit_message = onMessage;
    if (setjmp(run.error.jump)) {
        if (run.result.fault == Fault::None) run.result.fault = Fault::Unreadable;
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        run.result.fault = Fault::Unreadable;
        return;
    }
    run.result.header = PictureHeader{int(cinfo.image_width), int(cinfo.image_height)};
    if (!withinPixelBudget(run.result.header, limits.maxPixels)) {
        run.result.fault = Fault::TooManyPixels;
        run.result.pixelLimit = limits.maxPixels;
        return;
    }
    // A picture of several scans keeps its coefficients whole, however small
    // it is drawn.
    const bool multiScan = jpeg_has_multiple_scans(&cinfo);
    run.orientation = orientationOf(cinfo);
    run.wanted = forSquare(run.result.header, limits.drawnSquareSide,
                           decodedSize(run.result.header, limits.maxDecodedPixels));
    cinfo.scale_num = 1;
    cinfo.scale_denom = reduction(cinfo, run.wanted);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // A picture of one scan is decoded as it is read. One of several scans
    // is decoded in buffered-image mode: the input is consumed alone, scan
    // by scan, each counted as the decoder reads its marker, and the
    // picture is drawn once, from the last scan, instead of once a scan.
    // (Only the several-scan picture needs its coefficients held whole.)
    cinfo.buffered_image = multiScan ? TRUE : FALSE;
    jpeg_calc_output_dimensions(&cinfo);
    // What the decode holds from here on, coefficients included, counts
    // against the budget other decodes share: the rows as output (and a
    // CMYK row), then the picture scaled to its drawn size.
    const bool scaled = cinfo.output_width != JDIMENSION(run.wanted.width) || cinfo.output_height != JDIMENSION(run.wanted.height);
    run.result.memoryBytes = (multiScan ? coefficientBytes(cinfo) : 0) +
                             std::uint64_t(cinfo.output_width) * cinfo.output_height * 3 +
                             (cmyk ? std::uint64_t(cinfo.output_width) * 4 : 0) + (scaled ? run.wanted.pixels() * 3 : 0);
    // Judged by what it holds, not by its pixels: a photo saved progressive
    // holds its coefficients at its components' sampling, a print-ready
    // CMYK picture twice as much for each pixel.
    if (run.result.memoryBytes > limits.maxHeldBytes) {
        run.result.fault = Fault::TooManyPixels;
        run.result.pixelLimit = run.result.header.pixels() * limits.maxHeldBytes / run.result.memoryBytes;
        return;
    }
    run.lease = leaseDecodePixels((run.result.memoryBytes + kBytesPerBudgetPixel - 1) / kBytesPerBudgetPixel,
                                  stop ? *stop : StopDecoding{});
    if (!run.lease) {
        run.result.fault = Fault::Stopped;
        return;
    }
    jpeg_start_decompress(&cinfo);

    // The first scan's marker was read with the header.
    run.result.scans = std::size_t(cinfo.input_scan_number);
    run.componentsSeen = componentsOfScan(cinfo);
    while (multiScan) {
        run.result.scans = std::size_t(cinfo.input_scan_number);
        if (run.result.scans > limits.maxScans) {
            run.result.fault = Fault::TooManyScans;
            return;
        }
        if (stopped(stop)) {
            run.result.fault = Fault::Stopped;
            return;
        }
        int status = JPEG_ROW_COMPLETED;
        while (status == JPEG_ROW_COMPLETED || status == JPEG_SCAN_COMPLETED) status = jpeg_consume_input(&cinfo);
        if (status == JPEG_REACHED_EOI) break;
        if (status != JPEG_REACHED_SOS) {  // the memory source never waits for more
            run.result.fault = Fault::Unreadable;
            return;
        }
        run.componentsSeen |= componentsOfScan(cinfo);
    }
    if (multiScan && cutShort(cinfo, run.error, run.componentsSeen)) {
        run.result.fault = Fault::Unreadable;
        return;
    }

    if (multiScan) jpeg_start_output(&cinfo, cinfo.input_scan_number);
    run.pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, int(cinfo.output_width), int(cinfo.output_height));
    if (!run.pixbuf) {
        run.result.fault = Fault::Unreadable;
        return;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(run.pixbuf);
    const auto rowstride = std::size_t(gdk_pixbuf_get_rowstride(run.pixbuf));
    JSAMPARRAY cmykRow =
        cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1)
             : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        if (cinfo.output_scanline % kRowsBetweenStops == 0 && stopped(stop)) {
            run.result.fault = Fault::Stopped;
            return;
        }
        guchar* row = pixels + std::size_t(cinfo.output_scanline) * rowstride;
        JSAMPROW target = cmyk ? cmykRow[0] : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            run.result.fault = Fault::Unreadable;
            return;
        }
        if (cmyk) cmykRowToRgb(cmykRow[0], row, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    // A picture of one scan meets the end while its rows are read.
    if (cutShort(cinfo, run.error, run.componentsSeen)) {
        run.result.fault = Fault::Unreadable;
        return;
    }
    if (multiScan) jpeg_finish_output(&cinfo);
}

}  // namespace

JpegDecoded decodeJpeg(std::string_view bytes, const JpegLimits& limits, const StopDecoding& stop) {
    Run run;
    decodeInto(run, bytes, limits, &stop);
    jpeg_destroy_decompress(&run.cinfo);
    JpegDecoded result = run.result;
    if (result.fault != Fault::None) {
        if (run.pixbuf) g_object_unref(run.pixbuf);
        return result;
    }
    GdkPixbuf* pixbuf = run.pixbuf;
    if (gdk_pixbuf_get_width(pixbuf) != run.wanted.width || gdk_pixbuf_get_height(pixbuf) != run.wanted.height) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, run.wanted.width, run.wanted.height, GDK_INTERP_BILINEAR);
        g_object_unref(pixbuf);
        pixbuf = scaled;
        if (!pixbuf) {
            result.fault = Fault::Unreadable;
            return result;
        }
    }
    if (run.orientation > 1) gdk_pixbuf_set_option(pixbuf, "orientation", std::to_string(run.orientation).c_str());
    result.pixbuf = pixbuf;
    return result;
}

}  // namespace platform
