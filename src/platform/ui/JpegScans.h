#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// A progressive JPEG is drawn in scans, and each scan a decoder meets costs
// it work over the whole picture: a small file of thousands of scans holds
// a core for minutes. Encoders write one scan a component at most for a
// baseline picture (1-3) and about ten for a progressive one (libjpeg's
// standard progression writes 10 for colour, 6 for grey; tuned encoders up
// to about twenty). A hundred leaves five times room over any encoder met,
// while keeping the work of a picture at the decoding budget to seconds on
// a worker, not hours. The decoder itself counts the scans it reads
// (JpegDecoder), so no byte between markers can hide one from the count.
inline constexpr std::size_t kMaxJpegScans = 100;

bool isJpeg(std::string_view bytes);

}  // namespace platform
