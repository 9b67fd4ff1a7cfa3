#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace standin {

// Pictures that cost the receiver far more than their bytes: real, valid
// PNGs of one colour whose few kilobytes decode to tens of megapixels, and
// damaged ones. The hostile stand-in serves them where pictures go; tests
// use them directly.
namespace hostilepictures {

// A valid black-and-white PNG of width × height pixels (1 bit a pixel, all
// black), compressed row by row: 6000 × 6000 takes some 5 KB.
std::string bomb(std::uint32_t width, std::uint32_t height);

// A valid PNG of width × height pixels, every pixel of one colour
// (0xRRGGBBAA, 8 bits a channel), and before its pixels `chunks` text
// chunks, each of which libpng inflates to `inflatedBytes` of one letter
// (7.9 MB each by default, under libpng's own limit of 8 MB a chunk, and
// some 7.7 KB deflated): zTXt and iTXt in turn. A reader that inflates and
// keeps its chunks before it reads the size holds chunks × inflatedBytes
// for a picture of a few pixels.
std::string textChunkBomb(int chunks, std::uint32_t width = 4, std::uint32_t height = 4,
                          std::uint32_t rgba = 0x3366ccffu, std::size_t inflatedBytes = 7'900'000);

// A valid progressive JPEG of width × height pixels (a colour gradient,
// quality 90) written in `scans` scans, at most 2080: the DC of all three
// components in one scan, then each AC coefficient of each component on its
// own, sent in successive-approximation steps of one bit. A decoder that
// draws every scan draws the picture `scans` times. With scans of 10 or
// fewer it is libjpeg's standard progression, as photographs are written.
// With restartRows, a restart marker closes every that many rows of blocks
// in each scan, as some cameras write them.
std::string manyScans(int width, int height, int scans, int restartRows = 0);

// A valid progressive CMYK JPEG of width × height pixels in libjpeg's
// standard progression (quality 75, blocks of a few colours), as a
// print-ready picture may be: four full-size components whose coefficients
// a decoder of several scans keeps whole, 8 bytes a pixel, however small it
// draws the picture. 7 070 × 7 070 takes some 800 KB.
std::string progressiveCmyk(int width, int height);

// The same picture as a print-ready one saved at a lower quality is
// written: YCCK, its colour (Cb, Cr) at half resolution each way beside
// full-size Y and K, 5 bytes of coefficients a pixel where four full-size
// components hold 8.
std::string progressiveYcck(int width, int height);

// A progressive JPEG of width × height pixels as a photo exported or
// optimised progressive is: YCbCr, quality 90, libjpeg's standard
// progression (10 scans), its colour at half resolution each way (4:2:0,
// libjpeg's default) or, with fullColourSampling, at full resolution
// (4:4:4, as editors save at high quality). Left half warm (220, _, 40),
// right half cool (30, _, 230), green rising downwards. A decoder of
// several scans keeps its coefficients: 3 bytes a pixel at 4:2:0, 6 at
// 4:4:4 (72 MB and 144 MB for 6 000 × 4 000).
std::string progressivePhoto(int width, int height, bool fullColourSampling = false);

// The JPEG with its frame header (baseline, extended or progressive)
// rewritten to name width × height pixels: a decoder that judges the header
// sees a picture of that size, whose scans then end early.
std::string withFrameSize(const std::string& jpeg, std::uint16_t width, std::uint16_t height);

// The JPEG with one stray byte (0x00) where a marker should follow: before
// the start-of-scan marker of scan number `scan` (1 the first). libjpeg
// skips such bytes with a warning and decodes on. Unchanged when the
// picture has fewer scans.
std::string withStrayByteBeforeScan(const std::string& jpeg, int scan = 1);

// One frame of a GIF: its place on the screen, its colour indexes row by
// row (empty: every pixel index 0), whether it is stored interlaced, and
// the index drawn transparent (-1: none).
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    bool interlaced = false;
    int transparent = -1;
};

// A valid GIF89a written by giflib: a screen of width × height, a global
// palette of the given colours (0xRRGGBB; padded to a power of two) and the
// frames in order.
std::string gif(int width, int height, const std::vector<std::uint32_t>& palette, const std::vector<GifFrame>& frames);

// A GIF whose logical screen is 2 × 3 pixels and whose one frame's
// descriptor names width × height; the raster is a single empty sub-block,
// so the file is 35 bytes whatever the frame claims. A loader that judges
// the screen and then allocates the frame spends a byte or four a frame
// pixel on it.
std::string gifFrameLargerThanScreen(std::uint16_t width, std::uint16_t height);

// The same 2 × 3 screen and frame, its raster really filled: LZW codes
// that each add one pixel to the longest string so far and, once the code
// table is full, repeat its longest string, never cleared, so every pixel
// of the frame is decoded from about 1.5 bytes per 4 091 pixels (200 KB
// for 23 170 × 23 170).
std::string gifFilledFrame(std::uint16_t width, std::uint16_t height);

// One of the hostile pictures, picked by `random`: a bomb, a picture as wide
// as a row can be, a bomb cut short, a progressive JPEG of two thousand
// scans (a stray byte before its first one, restart markers in each), or the
// given picture cut short.
std::string pick(const std::string& original, std::mt19937_64& random);

}  // namespace hostilepictures

}  // namespace standin
