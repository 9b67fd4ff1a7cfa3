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
std::string manyScans(int width, int height, int scans);

// One of the hostile pictures, picked by `random`: a bomb, a picture as wide
// as a row can be, a bomb cut short, a progressive JPEG of two thousand
// scans, or the given picture cut short.
std::string pick(const std::string& original, std::mt19937_64& random);

}  // namespace hostilepictures

}  // namespace standin
