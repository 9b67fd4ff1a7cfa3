#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace standin {

// Pictures that cost the receiver far more than their bytes: real, valid
// PNGs of one colour whose few kilobytes decode to tens of megapixels, and
// damaged ones. The hostile stand-in serves them where pictures go; tests
// use them directly.
namespace hostilepictures {

// A valid black-and-white PNG of width × height pixels (1 bit a pixel, all
// black), compressed row by row: 6000 × 6000 takes some 5 KB.
std::string bomb(std::uint32_t width, std::uint32_t height);

// A valid progressive JPEG of width × height pixels (a colour gradient,
// quality 90) written in `scans` scans, at most 2080: the DC of all three
// components in one scan, then each AC coefficient of each component on its
// own, sent in successive-approximation steps of one bit. A decoder that
// draws every scan draws the picture `scans` times. With scans of 10 or
// fewer it is libjpeg's standard progression, as photographs are written.
// With restartRows, a restart marker closes every that many rows of blocks
// in each scan, as some cameras write them.
std::string manyScans(int width, int height, int scans, int restartRows = 0);

// The JPEG with one stray byte (0x00) where a marker should follow: before
// the start-of-scan marker of scan number `scan` (1 the first). libjpeg
// skips such bytes with a warning and decodes on. Unchanged when the
// picture has fewer scans.
std::string withStrayByteBeforeScan(const std::string& jpeg, int scan = 1);

// One of the hostile pictures, picked by `random`: a bomb, a picture as wide
// as a row can be, a bomb cut short, a progressive JPEG of two thousand
// scans (a stray byte before its first one, restart markers in each), or the
// given picture cut short.
std::string pick(const std::string& original, std::mt19937_64& random);

}  // namespace hostilepictures

}  // namespace standin
