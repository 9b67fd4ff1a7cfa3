#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/DecodeBudget.h"
#include "platform/ui/JpegScans.h"
#include "platform/ui/PictureHeader.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

struct JpegLimits {
    std::uint64_t maxPixels = kMaxPicturePixels;  // the picture as its header states it
    std::uint64_t maxDecodedPixels = kMaxDecodedPixels;  // larger ones are decoded smaller
    std::size_t maxScans = kMaxJpegScans;
    // What the decode may hold at once, in bytes: its rows as output and,
    // for a picture of several scans, the coefficients libjpeg keeps of the
    // whole picture (2 bytes a sample of each component at its sampling)
    // whatever size it is drawn at. Judged once the header is read, before
    // any of it exists.
    std::uint64_t maxHeldBytes = kMaxBytesOfOneDecode;
    // When the picture is drawn as a square from its middle (the picked
    // photo): the side of that square. The picture is then decoded only so
    // large that its shorter side is still at least this, with libjpeg's
    // own reductions as far as they go (0: as large as maxDecodedPixels).
    int drawnSquareSide = 0;
};

struct JpegDecoded {
    enum class Fault { None, Unreadable, TooManyPixels, TooManyScans, Stopped };
    GdkPixbuf* pixbuf = nullptr;  // a new reference, owned by the caller; null on a fault
    Fault fault = Fault::None;
    PictureHeader header;  // the size the header states, once read
    // The scans the decoder met, counted by libjpeg as it reads their
    // start-of-scan markers; reading stops at the first past the limit.
    std::size_t scans = 0;
    // With TooManyPixels: the most pixels a picture of its kind may have
    // (for one refused for what it would hold: of its components and
    // sampling).
    std::uint64_t pixelLimit = 0;
    // What the decode holds while it runs, taken from the decodes' shared
    // budget once the header is read: the picture's rows at the size libjpeg
    // outputs and, for a picture of several scans, its coefficients.
    std::uint64_t memoryBytes = 0;
};

// Decodes JPEG bytes with libjpeg itself, scan by scan: every scan the
// decoder reads is counted as it reads it, whatever bytes lie between the
// markers, and the decode ends at the first scan past limits.maxScans, so
// the bound holds exactly for the work done. stop is asked before each scan
// and between rows of the output. The picture comes back RGB, at most
// limits.maxDecodedPixels (scaled down keeping its shape), with an Exif
// orientation as the pixbuf's "orientation" option. A file cut short (rows
// or scans missing) is refused as unreadable; one whole but for its closing
// end-of-image marker, as cameras and senders write some, is decoded.
JpegDecoded decodeJpeg(std::string_view bytes, const JpegLimits& limits = {}, const StopDecoding& stop = {});

}  // namespace platform
