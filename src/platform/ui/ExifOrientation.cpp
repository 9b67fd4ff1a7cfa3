/*
 * Reads the orientation tag from an Exif APP1 body. It checks the Exif prefix and the TIFF
 * byte-order mark, follows the offset to the first directory, and scans that directory's 12-byte
 * entries for tag 0x0112 stored as a SHORT. It answers 0 for anything out of bounds or malformed.
 */
#include "platform/ui/ExifOrientation.h"

#include <cstdint>

namespace platform {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShort = 3;

struct Tiff {
    std::string_view bytes;
    bool bigEndian = false;

    // The check is written as length <= size - at so that a huge offset read from the file cannot
    // overflow the sum.
    bool has(std::size_t at, std::size_t length) const { return at <= bytes.size() && length <= bytes.size() - at; }
    std::uint32_t read(std::size_t at, int length) const {
        std::uint32_t value = 0;
        for (int i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + std::size_t(bigEndian ? i : length - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }
};

}  // namespace

int exifOrientation(std::string_view app1) {
    constexpr std::string_view kExif("Exif\0\0", 6);
    if (app1.substr(0, kExif.size()) != kExif) return 0;
    Tiff tiff{app1.substr(kExif.size())};
    if (!tiff.has(0, 8)) return 0;
    if (tiff.bytes.substr(0, 2) == "MM")
        tiff.bigEndian = true;
    else if (tiff.bytes.substr(0, 2) != "II")
        return 0;
    const std::size_t directory = tiff.read(4, 4);
    if (!tiff.has(directory, 2)) return 0;
    const std::size_t entries = tiff.read(directory, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entry i sits 12·i bytes after the 2-byte count; for example, entry 1 of a directory at
        // offset 8 starts at 22.
        const std::size_t entry = directory + 2 + i * 12;
        if (!tiff.has(entry, 12)) return 0;
        if (tiff.read(entry, 2) != kOrientationTag) continue;
        if (tiff.read(entry + 2, 2) != kShort) return 0;
        const int orientation = int(tiff.read(entry + 8, 2));
        return orientation >= 1 && orientation <= 8 ? orientation : 0;
    }
    return 0;
}

}  // namespace platform
