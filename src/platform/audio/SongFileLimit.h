#pragma once

#include <cstdint>

namespace platform {

// The largest song file taken, downloaded to keep or held on the disk while
// it streams: ten minutes at 320 kbit/s, the highest rate an MP3 stream has,
// is 24 MB; twice that leaves room for long songs and large embedded covers.
inline constexpr std::int64_t kMaxSongFileBytes = 48 * 1000 * 1000;

}  // namespace platform
