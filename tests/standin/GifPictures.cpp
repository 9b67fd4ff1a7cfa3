#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "standin/HostilePictures.h"

namespace standin::hostilepictures {

namespace {

int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), std::size_t(length));
    return length;
}

// The rows of a frame in the order a GIF stores them.
std::vector<int> storedRows(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    return rows;
}

std::string littleEndian16(unsigned v) { return {char(v & 0xff), char(v >> 8)}; }

// The 2 × 3 screen with a palette of black and white, then a frame
// descriptor of width × height at the screen's corner.
std::string screenAndFrame(std::uint16_t width, std::uint16_t height) {
    std::string out = "GIF89a" + littleEndian16(2) + littleEndian16(3);
    out += std::string("\x80\x00\x00", 3);                  // a global palette of two colours
    out += std::string("\x00\x00\x00\xff\xff\xff", 6);      // black, white
    out += "," + littleEndian16(0) + littleEndian16(0) + littleEndian16(width) + littleEndian16(height);
    out += std::string(1, '\0');  // no local palette, not interlaced
    return out;
}

// LZW codes packed least significant bit first into sub-blocks of at most
// 255 bytes, as a GIF's raster stores them.
class CodeWriter {
public:
    void put(unsigned code, int bits) {
        buffer_ |= std::uint64_t(code) << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            bytes_.push_back(char(buffer_ & 0xff));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    std::string blocks() {
        if (filled_ > 0) bytes_.push_back(char(buffer_ & 0xff));
        filled_ = 0;
        std::string out;
        for (std::size_t at = 0; at < bytes_.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, bytes_.size() - at);
            out.push_back(char(length));
            out.append(bytes_, at, length);
        }
        out.push_back('\0');
        return out;
    }

private:
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
    std::string bytes_;
};

}  // namespace

std::string gif(int width, int height, const std::vector<std::uint32_t>& palette, const std::vector<GifFrame>& frames) {
    std::string out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, appendBytes, &error);
    if (!file) return out;
    EGifSetGifVersion(file, true);
    int count = 2;
    while (count < int(palette.size()) && count < 256) count *= 2;
    std::vector<GifColorType> colours(std::size_t(count), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size() && i < colours.size(); ++i)
        colours[i] = GifColorType{GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8), GifByteType(palette[i])};
    ColorMapObject* map = GifMakeMapObject(count, colours.data());
    EGifPutScreenDesc(file, width, height, 8, 0, map);
    GifFreeMapObject(map);
    for (const GifFrame& frame : frames) {
        if (frame.transparent >= 0) {
            GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, frame.transparent};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        }
        EGifPutImageDesc(file, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr);
        std::vector<GifPixelType> row(std::size_t(frame.width), 0);
        for (int y : storedRows(frame.height, frame.interlaced)) {
            if (!frame.pixels.empty())
                std::memcpy(row.data(), frame.pixels.data() + std::size_t(y) * std::size_t(frame.width), row.size());
            EGifPutLine(file, row.data(), frame.width);
        }
    }
    EGifCloseFile(file, &error);
    return out;
}

std::string gifFrameLargerThanScreen(std::uint16_t width, std::uint16_t height) {
    // A minimum code size of two, one sub-block of two bytes, then the end.
    return screenAndFrame(width, height) + std::string("\x02\x02\x44\x01\x00", 5) + ";";
}

std::string gifFilledFrame(std::uint16_t width, std::uint16_t height) {
    // Minimum code size 2: codes 0-3 are colours, 4 clears, 5 ends, and the
    // table grows from 6. Each code names the entry about to be made (the
    // last string and its own first pixel), so entry n is n - 4 pixels of
    // colour 0, and a code is as wide as the next entry needs.
    constexpr unsigned kEnd = 5, kFirstEntry = 6, kTableSize = 4096;
    const std::uint64_t pixels = std::uint64_t(width) * height;
    CodeWriter codes;
    codes.put(0, 3);
    std::uint64_t decoded = 1;
    unsigned next = kFirstEntry;
    int bits = 3;
    while (decoded < pixels) {
        const unsigned code = std::min(next, kTableSize - 1);
        codes.put(code, bits);
        decoded += code - 4;
        if (next < kTableSize) ++next;
        if (next < kTableSize && next == (1u << bits) && bits < 12) ++bits;
    }
    codes.put(kEnd, bits);
    return screenAndFrame(width, height) + "\x02" + codes.blocks() + ";";
}

}  // namespace standin::hostilepictures
