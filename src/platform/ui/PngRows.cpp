#include "platform/ui/PngRows.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ui/DecodeBudget.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/PngChunks.h"

namespace platform {

namespace {

using Reader = PngByteReader;

// What the rows are summed in: one source row, and for each pixel of the
// target row being made its sums of premultiplied red, green and blue and of
// alpha, with the source columns each target column covers.
struct Sums {
    std::vector<png_byte> row;
    std::vector<std::uint64_t> sums;
    std::vector<std::uint32_t> columns;
    std::vector<int> target;  // for each source column, its target column
    std::optional<DecodeLease> lease;  // the picture's share of the decodes' budget
};

void emitRow(const Sums& s, std::uint32_t rows, unsigned char* out, int width) {
    auto* pixel = reinterpret_cast<std::uint32_t*>(out);
    for (int x = 0; x < width; ++x) {
        const std::uint64_t n = std::uint64_t(s.columns[x]) * rows;
        const std::uint64_t* sum = &s.sums[std::size_t(x) * 4];
        const auto alpha = std::uint32_t((sum[3] + n / 2) / n);
        auto channel = [&](int c) { return std::uint32_t((sum[c] + n * 255 / 2) / (n * 255)); };
        pixel[x] = (alpha << 24) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
    }
}

// One row from libpng: false when it failed, unless the row was in before
// its read was ended past the last row (pngRowsAllRead). The row's own
// jump, so the rows read before it keep their sums.
bool readRow(png_structp png, png_bytep row, const Reader& reader) {
    if (setjmp(png_jmpbuf(png))) return reader.rowsAllRead;
    png_read_row(png, row, nullptr);
    return true;
}

// Every step libpng may leave by its error jump; whatever lives past such a
// jump is owned by the caller (sums), so nothing here needs unwinding.
bool readInto(png_structp png, png_infop info, cairo_surface_t* surface, Sums& s, Reader& reader) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    png_read_info(png, info);
    const png_uint_32 sourceWidth = png_get_image_width(png, info), sourceHeight = png_get_image_height(png, info);
    reader.height = sourceHeight;
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        !withinPixelBudget(PictureHeader{int(sourceWidth), int(sourceHeight)}) || png_uint_32(width) > sourceWidth ||
        png_uint_32(height) > sourceHeight)
        return false;
    s.lease = leaseDecodePixels(std::uint64_t(sourceWidth) * sourceHeight);
    // Any kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(sourceWidth) * 4) return false;

    s.row.resize(std::size_t(sourceWidth) * 4);
    s.sums.assign(std::size_t(width) * 4, 0);
    s.columns.assign(std::size_t(width), 0);
    s.target.resize(sourceWidth);
    for (png_uint_32 x = 0; x < sourceWidth; ++x) {
        s.target[x] = int(std::uint64_t(x) * width / sourceWidth);
        ++s.columns[s.target[x]];
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int targetRow = 0;
    std::uint32_t rows = 0;
    for (png_uint_32 y = 0; y < sourceHeight; ++y) {
        if (!readRow(png, s.row.data(), reader)) return false;
        const int rowOfTarget = int(std::uint64_t(y) * height / sourceHeight);
        if (rowOfTarget != targetRow) {
            emitRow(s, rows, data + std::ptrdiff_t(targetRow) * stride, width);
            std::fill(s.sums.begin(), s.sums.end(), 0);
            targetRow = rowOfTarget;
            rows = 0;
        }
        const png_byte* in = s.row.data();
        for (png_uint_32 x = 0; x < sourceWidth; ++x, in += 4) {
            std::uint64_t* sum = &s.sums[std::size_t(s.target[x]) * 4];
            const std::uint32_t alpha = in[3];
            sum[0] += std::uint32_t(in[0]) * alpha;
            sum[1] += std::uint32_t(in[1]) * alpha;
            sum[2] += std::uint32_t(in[2]) * alpha;
            sum[3] += alpha;
        }
        ++rows;
    }
    emitRow(s, rows, data + std::ptrdiff_t(targetRow) * stride, width);
    return true;
}

}  // namespace

cairo_surface_t* decodePngScaled(std::string_view bytes, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPngRead, ignorePngWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    Reader reader{bytes};
    Sums sums;
    bool ok = info && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        png_set_read_fn(png, &reader, readPngBytes);
        readOnlyPixelChunks(png);
        inflateWithTheLargestWindow(png);
        cairo_surface_flush(surface);
        ok = readInto(png, info, surface, sums, reader);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace platform
