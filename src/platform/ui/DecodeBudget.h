#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/PictureHeader.h"

namespace platform {

// The pixels every decode of a picture from outside may hold at once,
// together: the image loaders decode on the global pool (two downloads at
// a time), a page decodes its pictures on its own worker (three in flight),
// pictures drawn decode on the decode worker, and the photo picker on a
// worker of its own. Each decode takes its picture's pixels from this one
// budget when the decoder has read the size (the decoder's own header or
// frame, before any pixels exist) and gives them back when it ends, so
// pictures decode side by side only while their pixels together fit. A
// budget pixel is four bytes, what a picture decoded whole holds of it; a
// JPEG takes what its decode holds, its coefficients included. A decode
// larger than the budget alone (a progressive photo of 24 M pixels, whose
// coefficients libjpeg keeps whole) waits until no other decode runs, then
// runs alone.
inline constexpr std::uint64_t kMaxPixelsDecodingAtOnce = kMaxPicturePixels;

// The most one decode may hold, running alone, in bytes. The largest it
// must take is a photo of the most pixels a picked photo may have (50 M)
// saved progressive at full colour sampling: libjpeg keeps its three
// components' coefficients whole, 2 bytes a sample, 300 MB, beside rows a
// few megabytes at its reduction. A picture that would hold more (the same
// size in four full components, as a print-ready CMYK picture is written,
// 400 MB) is refused before its coefficients exist.
inline constexpr std::uint64_t kMaxBytesOfOneDecode = 320'000'000;

// Pixels held by one decode until it is destroyed. Any thread.
class DecodeLease {
public:
    explicit DecodeLease(std::uint64_t pixels) : pixels_(pixels) {}
    DecodeLease(DecodeLease&& other) noexcept : pixels_(other.pixels_) { other.pixels_ = 0; }
    DecodeLease& operator=(DecodeLease&& other) noexcept {
        if (this != &other) {
            release();
            pixels_ = other.pixels_;
            other.pixels_ = 0;
        }
        return *this;
    }
    DecodeLease(const DecodeLease&) = delete;
    DecodeLease& operator=(const DecodeLease&) = delete;
    ~DecodeLease() { release(); }

private:
    void release() noexcept;
    std::uint64_t pixels_;
};

// Waits until pixels fit beside the decodes under way (or none runs), then
// holds them; nullopt when stop answered true meanwhile (asked every few
// milliseconds while waiting). On the main thread, where only the
// program's own pictures are decoded, it holds them at once.
std::optional<DecodeLease> leaseDecodePixels(std::uint64_t pixels, const StopDecoding& stop = {});

// The pixels held now and the most held at once since the last reset, for
// tests and figures.
struct DecodePixelCounts {
    std::uint64_t held = 0;
    std::uint64_t peak = 0;
};
DecodePixelCounts decodePixelCounts();
void resetDecodePixelPeak();

}  // namespace platform
