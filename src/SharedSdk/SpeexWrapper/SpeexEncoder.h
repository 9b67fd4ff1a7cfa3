#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SpeexBits;

// The encoder side of SpeexWrapper: the codec state, its bit packer and the
// samples left over from the previous call (less than one frame).
class SpeexEncoder {
public:
    // Narrowband unless wideband is asked for.
    explicit SpeexEncoder(bool wideband);
    ~SpeexEncoder();
    SpeexEncoder(const SpeexEncoder&) = delete;
    SpeexEncoder& operator=(const SpeexEncoder&) = delete;

    bool valid() const { return state_ != nullptr && bits_ != nullptr; }
    int frameSize() const { return frameSize_; }
    size_t frameBytes() const { return size_t(frameSize_) * 2; }
    // The room one record may take: the length field and a frame of at most
    // one frame's worth of PCM bytes.
    size_t recordBound() const { return 4 + frameBytes(); }
    size_t pendingBytes() const { return pending_.size(); }

    int setQuality(int complexity, int quality);

    size_t encodeBound(size_t len, bool flush) const;
    // out must hold encodeBound(len, flush) bytes (the caller checked).
    size_t encode(const uint8_t* pcm, size_t len, uint8_t* out, bool flush);

private:
    // Encodes one frame of samples as one record at out; returns its size.
    size_t encodeFrame(const uint8_t* frameBytes, uint8_t* out);

    void* state_ = nullptr;
    std::unique_ptr<SpeexBits> bits_;
    int frameSize_ = 0;
    int quality_ = 10;  // kept for the record; the encoder reads the codec's own setting
    std::vector<uint8_t> pending_;       // fewer than frameBytes() bytes
    std::vector<int16_t> frameSamples_;  // one frame, aligned for the codec
    std::vector<uint8_t> frameStage_;    // pending + new bytes completing a frame
};
