#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct SpeexBits;

// The decoder side of SpeexWrapper: a narrowband decoder with perceptual
// enhancement and its bit packer, turning one frame into 160 samples.
class SpeexDecoder {
public:
    SpeexDecoder();
    ~SpeexDecoder();
    SpeexDecoder(const SpeexDecoder&) = delete;
    SpeexDecoder& operator=(const SpeexDecoder&) = delete;

    bool valid() const { return state_ != nullptr && bits_ != nullptr; }
    int frameSize() const { return frameSize_; }

    // Decodes one frame into frameSize() signed 16-bit samples (low byte
    // first) appended to pcm. false, appending nothing, when the codec
    // rejects the frame.
    bool decodeFrame(std::string_view frame, std::string& pcm);

private:
    void* state_ = nullptr;
    std::unique_ptr<SpeexBits> bits_;
    int frameSize_ = 0;
    std::vector<float> samples_;
};
