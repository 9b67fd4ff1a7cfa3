#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace platform {

// A picture file chosen by the user is outside input: it is read only up to
// a size, its header is checked before any pixels are decoded, and whatever
// cannot be read gives a reason instead of an image.
struct SquarePng {
    // Why there is no PNG, in the terms a user can act on.
    enum class Fault { None, Unreadable, TooLarge, TooManyPixels, NotAFormatRead };
    std::optional<std::string> png;  // the encoded PNG, side × side pixels
    std::string why;                 // when png is empty: what went wrong (for logs, not users)
    Fault fault = Fault::None;       // when png is empty: which kind of failure
    // With TooManyPixels: the most pixels a picture of its format may have,
    // so the user is told the limit that refused it.
    long long pixelLimit = 0;
};

constexpr std::uintmax_t kMaxPictureFileBytes = 32u * 1024 * 1024;
// The user's own JPEGs (a camera's pictures) may be larger than those the
// services send, whose budget is kMaxPicturePixels, since they are decoded
// at a smaller size; a picture in another format is decoded whole, so it
// keeps to that budget. A JPEG of several scans keeps its coefficients
// whole, and is judged by what they hold (kMaxBytesOfOneDecode).
constexpr long long kMaxPickedPicturePixels = 50'000'000;

// Decodes the image (PNG, JPEG or GIF, recognised by its bytes whatever the
// file is named; any other format is refused as NotAFormatRead before a
// decoder sees it), turns it upright by its orientation tag, keeps the
// middle square and redraws that at side × side pixels, encoded as PNG.
SquarePng redrawSquarePng(const std::string& encoded, int side);
SquarePng redrawSquarePngFromFile(const std::filesystem::path& file, int side);
// The same from an open stream, of which no more than kMaxPictureFileBytes
// (and one byte to notice more) is ever read.
SquarePng redrawSquarePngFromStream(std::istream& in, int side);

}  // namespace platform
