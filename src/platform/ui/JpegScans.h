#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// A progressive JPEG is drawn in scans, and gdk-pixbuf's loader makes a
// whole picture of every scan it reads, so a picture's decoding costs its
// pixels times its scans: a small file of thousands of scans holds a core
// for minutes. Encoders write one scan a component at most for a baseline
// picture (1-3) and about ten for a progressive one (libjpeg's standard
// progression writes 10 for colour, 6 for grey; tuned encoders up to about
// twenty). A hundred leaves five times room over any encoder met, while
// keeping the work of a picture at the decoding budget to seconds on a
// worker, not hours.
inline constexpr std::size_t kMaxJpegScans = 100;

// Where each scan of JPEG bytes begins (the offset of its start-of-scan
// marker), read from the markers alone, without decoding. Stops after
// limit + 1 scans, so a caller holding to limit learns it was passed
// without walking the rest. Empty for bytes that are no JPEG; a file cut
// short gives the scans that began before the cut.
std::vector<std::size_t> jpegScanStarts(std::string_view bytes, std::size_t limit = kMaxJpegScans);

bool isJpeg(std::string_view bytes);

}  // namespace platform
