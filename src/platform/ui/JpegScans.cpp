#include "platform/ui/JpegScans.h"

namespace platform {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;

unsigned char at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Markers that stand alone, without a length: start of image, the
// restart markers, and TEM.
bool standsAlone(unsigned char marker) { return marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The offset of the next marker after a scan's coded data begins at from:
// inside coded data 0xFF is followed by 0x00 (a stuffed byte), by a restart
// marker that belongs to the scan, or by more 0xFF (fill).
std::size_t endOfCodedData(std::string_view bytes, std::size_t from) {
    for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
        if (at(bytes, i) != kMarker) continue;
        const unsigned char next = at(bytes, i + 1);
        if (next == 0x00 || next == kMarker || (next >= 0xD0 && next <= 0xD7)) continue;
        return i;
    }
    return bytes.size();
}

}  // namespace

bool isJpeg(std::string_view bytes) { return bytes.substr(0, 3) == "\xFF\xD8\xFF"; }

std::vector<std::size_t> jpegScanStarts(std::string_view bytes, std::size_t limit) {
    std::vector<std::size_t> starts;
    if (!isJpeg(bytes)) return starts;
    std::size_t i = 2;
    while (i + 1 < bytes.size() && starts.size() <= limit) {
        if (at(bytes, i) != kMarker) {
            // Not where a marker should be: what the loader does with such
            // bytes is its own affair; no more scans are counted here.
            break;
        }
        while (i < bytes.size() && at(bytes, i) == kMarker) ++i;  // fill bytes before a marker
        if (i >= bytes.size()) break;
        const std::size_t markerAt = i - 1;  // the last 0xFF, the marker's own
        const unsigned char marker = at(bytes, i++);
        if (marker == kEndOfImage) break;
        if (standsAlone(marker)) continue;
        if (i + 2 > bytes.size()) break;
        const std::size_t length = (std::size_t(at(bytes, i)) << 8) | at(bytes, i + 1);
        if (length < 2) break;
        i += length;
        if (marker != kStartOfScan) continue;
        starts.push_back(markerAt);
        if (i >= bytes.size()) break;
        i = endOfCodedData(bytes, i);
    }
    return starts;
}

}  // namespace platform
