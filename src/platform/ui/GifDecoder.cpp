/*
 * Decodes only the first frame of in-memory GIF bytes through giflib's record-by-record reader
 * onto an RGBA pixbuf the shape of the logical screen, sampled down when the screen passes the
 * decoded-pixel cap. decodeGif checks the signature, screen size and screen budget.
 * decodeFirstFrame then reads up to the first image descriptor, judges the frame against the same
 * budget, takes a decode lease, prepares the canvas and its column map, and draws the frame row by
 * row. Any fault releases the pixbuf, so the caller gets one only with Fault::None.
 */
#include "platform/ui/GifDecoder.h"

#include <gif_lib.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/DecodeBudget.h"

namespace platform {

namespace {

using Fault = GifDecoded::Fault;

// Rows of a frame decoded between two questions whether anyone still waits.
constexpr int kRowsBetweenStops = 16;

// Read cursor over the caller's bytes, passed to giflib as UserData; at never exceeds
// bytes.size().
struct Source {
    std::string_view bytes;
    std::size_t at = 0;
};

int readBytes(GifFileType* gif, GifByteType* into, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    if (length <= 0) return 0;
    // Copies whatever of the request remains, 0 once the bytes are used up; at grows by no more
    // than what remains, so this subtraction cannot wrap.
    const std::size_t count = std::min<std::size_t>(std::size_t(length), source->bytes.size() - source->at);
    std::memcpy(into, source->bytes.data() + source->at, count);
    source->at += count;
    return int(count);
}

// Lets every early return close the giflib handle; the close error is ignored.
struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, CloseGif>;

GifPtr open(Source& source) {
    int error = 0;
    return GifPtr(DGifOpen(&source, readBytes, &error));
}

bool stopped(const StopDecoding& stop) { return stop && stop(); }

// Reads the records before the first frame (extensions, of which only the
// graphic control's transparent colour matters to the first frame) and
// that frame's descriptor; false when the records end or break first.
bool readToFirstFrame(GifFileType* gif, int& transparent) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
        if (type != EXTENSION_RECORD_TYPE) return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
        // block[0] is the sub-block's length, so the graphic control's four bytes must be there
        // before they are converted.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        // The rest of each extension's sub-blocks is read off so that the next record type comes
        // from the right place.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
        }
    }
}

// The rows of a frame in the order they are stored: an interlaced frame
// sends every eighth row, then the fourth ones between them, and so on.
std::vector<int> storedRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(std::size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // For height 10: pass 0 gives rows 0 and 8, pass 1 gives 4, pass 2 gives 2 and 6, pass 3 gives
    // 1, 3, 5, 7 and 9, which is every row once.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
    return order;
}

struct Canvas {
    GdkPixbuf* pixbuf = nullptr;
    PictureHeader screen, size;
    std::vector<int> sourceColumn;  // for each column drawn, the screen column it shows

    // The row drawn from screen row y, or -1 when none shows it.
    int targetRow(int y) const {
        if (size.height == screen.height) return y;
        const auto target = int((std::uint64_t(y) * size.height + screen.height - 1) / screen.height);
        // Row y is drawn only when the target it rounds up to maps back to y by rounding down, as
        // columns do. With screen 4 and size 2, rows 0 and 2 draw to targets 0 and 1, while rows 1
        // and 3 give -1.
        if (target >= size.height || std::uint64_t(target) * screen.height / size.height != std::uint64_t(y)) return -1;
        return target;
    }
};

void drawRow(Canvas& canvas, int targetRow, const std::vector<GifByteType>& row, int frameLeft,
             const ColorMapObject& colours, int transparent) {
    // Pixbuf rows may be padded, so the rowstride, not width times 4, locates the row.
    guchar* out = gdk_pixbuf_get_pixels(canvas.pixbuf) + std::size_t(targetRow) * gdk_pixbuf_get_rowstride(canvas.pixbuf);
    for (int x = 0; x < canvas.size.width; ++x, out += 4) {
        const int column = canvas.sourceColumn[std::size_t(x)] - frameLeft;
        if (column < 0 || column >= int(row.size())) continue;
        const int index = row[std::size_t(column)];
        // Transparent indices and indices past the palette leave the zero-filled pixel
        // transparent.
        if (index == transparent || index >= colours.ColorCount) continue;
        const GifColorType& colour = colours.Colors[index];
        out[0] = colour.Red, out[1] = colour.Green, out[2] = colour.Blue, out[3] = 255;
    }
}

Fault decodeFirstFrame(GifFileType* gif, const GifLimits& limits, const StopDecoding& stop, GifDecoded& result,
                       Canvas& canvas) {
    int transparent = NO_TRANSPARENT_COLOR;
    if (!readToFirstFrame(gif, transparent)) return Fault::Unreadable;
    const GifImageDesc& frame = gif->Image;
    // Recorded before the checks, so the caller sees the descriptor even when the frame is
    // refused.
    result.frame = PictureHeader{frame.Width, frame.Height};
    if (frame.Width <= 0 || frame.Height <= 0) return Fault::Unreadable;
    // The frame is what giflib will decode, whatever the screen says.
    if (!withinPixelBudget(result.frame, limits.maxPixels)) return Fault::TooManyPixels;
    // A local colour map overrides the global one; with neither, the frame cannot be coloured.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors) return Fault::Unreadable;
    // The frame's work and the screen's pixels, shared with other decodes.
    const std::optional<DecodeLease> lease =
        leaseDecodePixels(std::max(result.frame.pixels(), canvas.screen.pixels()), stop);
    // A lease that is not granted is reported as Stopped.
    if (!lease) return Fault::Stopped;

    canvas.size = decodedSize(canvas.screen, limits.maxDecodedPixels);
    canvas.pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, canvas.size.width, canvas.size.height);
    if (!canvas.pixbuf) return Fault::Unreadable;
    gdk_pixbuf_fill(canvas.pixbuf, 0);
    canvas.sourceColumn.resize(std::size_t(canvas.size.width));
    for (int x = 0; x < canvas.size.width; ++x)
        canvas.sourceColumn[std::size_t(x)] = int(std::uint64_t(x) * canvas.screen.width / canvas.size.width);

    std::vector<GifByteType> row(std::size_t(frame.Width));
    const std::vector<int> order = storedRowOrder(frame.Height, frame.Interlace);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Asked at rows 0, 16, 32 and so on, not on every row.
        if (i % kRowsBetweenStops == 0 && stopped(stop)) return Fault::Stopped;
        if (DGifGetLine(gif, row.data(), frame.Width) != GIF_OK) return Fault::Unreadable;
        const int screenRow = frame.Top + order[i];
        // Rows below the screen are still read so giflib's stream stays in step; they are only not
        // drawn.
        if (screenRow >= canvas.screen.height) continue;
        const int target = canvas.targetRow(screenRow);
        if (target >= 0) drawRow(canvas, target, row, frame.Left, *colours, transparent);
    }
    return Fault::None;
}

}  // namespace

// substr shortens for fewer than six bytes, so short input compares unequal.
bool isGif(std::string_view bytes) { return bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a"; }

std::optional<PictureHeader> readGifScreen(std::string_view bytes) {
    if (!isGif(bytes)) return std::nullopt;
    Source source{bytes};
    GifPtr gif = open(source);
    if (!gif) return std::nullopt;
    const PictureHeader screen{gif->SWidth, gif->SHeight};
    if (screen.width <= 0 || screen.height <= 0) return std::nullopt;
    return screen;
}

GifDecoded decodeGif(std::string_view bytes, const GifLimits& limits, const StopDecoding& stop) {
    GifDecoded result;
    Source source{bytes};
    GifPtr gif = isGif(bytes) ? open(source) : nullptr;
    if (!gif) {
        result.fault = Fault::Unreadable;
        return result;
    }
    Canvas canvas;
    canvas.screen = result.screen = PictureHeader{gif->SWidth, gif->SHeight};
    if (canvas.screen.width <= 0 || canvas.screen.height <= 0) {
        result.fault = Fault::Unreadable;
        return result;
    }
    if (!withinPixelBudget(canvas.screen, limits.maxPixels)) {
        result.fault = Fault::TooManyPixels;
        return result;
    }
    result.fault = decodeFirstFrame(gif.get(), limits, stop, result, canvas);
    // On success the pixbuf's reference passes to the result; otherwise the partly drawn one is
    // released here.
    if (result.fault == Fault::None)
        result.pixbuf = canvas.pixbuf;
    else if (canvas.pixbuf)
        g_object_unref(canvas.pixbuf);
    return result;
}

}  // namespace platform
