// A picture from outside the way every screen gets its pixels: the header
// read when the image is made, then the decode the drawing asks for on its
// worker (PNGs larger than they are drawn read row by row, the rest through
// the budgeted loader, JPEG scans counted, GIF frames judged by their own
// descriptors); and the same bytes as a photo the user picked, redrawn as a
// small square PNG. Every format a decode path accepts (PNG, JPEG, GIF) is
// fed to both, and any other bytes (icons, drawings, bitmaps) must be
// refused by both before a library reads them.
//
// The heap is measured over every allocation made while the input is read,
// the libraries' own (gdk-pixbuf's, libjpeg's, giflib's, libpng's) as well
// as ours, so a library that builds more than the picture's pixels (a GIF's
// frame past its screen) is found.
//
// What it builds: the decoded picture, 4 bytes a pixel of what is drawn,
// at most the decode budget; the picture's size comes from its header, not
// its bytes, so the bound is in pixels whatever the input. Pictures whose
// header names more than a small budget are left to fuzz_picture_header
// (the same budget code at a size each run can afford).
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageRedraw.h"
#include "platform/ui/PictureFormat.h"
#include "platform/ui/PictureHeader.h"

namespace {
constexpr std::uint64_t kAffordablePixels = 1 << 16;

// The side of the square a picked photo is redrawn at.
constexpr int kPhotoSide = 16;

// The picked photo's PNG bytes: a small square whatever the input; bytes
// of another format are refused as such before any loader sees them.
std::size_t pickedPhoto(const std::string& bytes, bool accepted) {
    const platform::SquarePng photo = platform::redrawSquarePng(bytes, kPhotoSide);
    if (!accepted && (photo.png || photo.fault != platform::SquarePng::Fault::NotAFormatRead)) std::abort();
    return photo.png ? photo.png->size() : 0;
}

struct Built {
    std::size_t picture = 0;
    std::size_t photo = 0;
};

std::size_t decodedPicture(const std::string& bytes, const std::optional<platform::PictureHeader>& header) {
    auto image = platform::Image::fromData(bytes);
    if (!image) return 0;
    cairo_surface_t* surface = platform::decodedSurface(*image);
    if (!surface) return 0;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    if (std::uint64_t(width) * std::uint64_t(height) > header->pixels()) std::abort();
    return std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(height);
}

Built decode(const std::string& bytes) {
    const auto header = platform::readPictureHeader(bytes);
    const bool accepted = platform::pictureFormat(bytes) != platform::PictureFormat::Other;
    if (header && !accepted) std::abort();  // a format no decode of ours bounds
    if (header && !platform::withinPixelBudget(*header, kAffordablePixels)) return {};
    Built built;
    built.photo = pickedPhoto(bytes, accepted);
    if (header) built.picture = decodedPicture(bytes, header);
    return built;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("picture decode"))
        for (const char* magic : {"\x89PNG\r\n\x1a\n", "\xff\xd8\xff", "GIF89a"}) decode(magic);
    fuzzsupport::TimeBudget budget("picture decode", std::chrono::milliseconds(3000));
    fuzzsupport::HeapPeak heap;
    const std::string bytes(fuzzsupport::bytesOf(data, size));
    const Built built = decode(bytes);
    fuzzsupport::expectBuiltWithin("decoded picture bytes", size, built.picture, 0, 4 * kAffordablePixels);
    // A square PNG of 16 x 16 pixels: their bytes, unfiltered, and its chunks.
    fuzzsupport::expectBuiltWithin("picked photo bytes", size, built.photo, 0, 4 * kPhotoSide * kPhotoSide + 1024);
    fuzzsupport::expectBuiltWithin("picture decode heap", size, heap.bytes(), 8, 12 * kAffordablePixels + 1024 * 1024);
    return 0;
}
