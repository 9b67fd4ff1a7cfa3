#include "SharedSdk/SpeexWrapper/SpeexEncoder.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>

#include "SharedSdk/SpeexWrapper/SpeexRecordStream.h"

SpeexEncoder::SpeexEncoder(bool wideband) {
    state_ = speex_encoder_init(wideband ? &speex_wb_mode : &speex_nb_mode);
    if (!state_) return;
    bits_ = std::make_unique<SpeexBits>();
    speex_bits_init(bits_.get());
    speex_encoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
    frameSamples_.assign(size_t(frameSize_), 0);
    pending_.reserve(frameBytes());
    frameStage_.reserve(frameBytes());
}

SpeexEncoder::~SpeexEncoder() {
    if (bits_) speex_bits_destroy(bits_.get());
    if (state_) speex_encoder_destroy(state_);
}

int SpeexEncoder::setQuality(int complexity, int quality) {
    if (!valid()) return -1;
    complexity = std::min(complexity, 10);
    quality = std::min(quality, 10);
    if (int rc = speex_encoder_ctl(state_, SPEEX_SET_COMPLEXITY, &complexity); rc != 0) return rc;
    if (int rc = speex_encoder_ctl(state_, SPEEX_SET_QUALITY, &quality); rc != 0) return rc;
    quality_ = quality;
    return 0;
}

size_t SpeexEncoder::encodeBound(size_t len, bool flush) const {
    const size_t total = pending_.size() + len;
    size_t frames = total / frameBytes();
    if (flush && total % frameBytes() != 0) ++frames;
    return frames * recordBound();
}

size_t SpeexEncoder::encodeFrame(const uint8_t* bytes, uint8_t* out) {
    // Input bytes may sit at any alignment; the codec wants int16 samples.
    std::memcpy(frameSamples_.data(), bytes, frameBytes());
    speex_bits_reset(bits_.get());
    speex_encode_int(state_, frameSamples_.data(), bits_.get());
    // The packed frame goes after the length slot; the codec never writes more
    // than the room it is given.
    const int packed = speex_bits_write(bits_.get(), reinterpret_cast<char*>(out + SpeexRecordStream::kLengthBytes),
                                        int(frameBytes()));
    SpeexRecordStream::writeLength(out, uint32_t(packed));
    return SpeexRecordStream::kLengthBytes + size_t(packed);
}

size_t SpeexEncoder::encode(const uint8_t* pcm, size_t len, uint8_t* out, bool flush) {
    const size_t fb = frameBytes();
    size_t written = 0;
    size_t used = 0;  // bytes of pcm consumed

    // First complete the frame begun by the pending bytes.
    if (!pending_.empty()) {
        const size_t need = fb - pending_.size();
        if (len >= need) {
            frameStage_.assign(pending_.begin(), pending_.end());
            frameStage_.insert(frameStage_.end(), pcm, pcm + need);
            written += encodeFrame(frameStage_.data(), out + written);
            pending_.clear();
            used = need;
        } else {
            pending_.insert(pending_.end(), pcm, pcm + len);
            used = len;
        }
    }
    // Then every whole frame of the new bytes, straight from the input.
    if (pending_.empty()) {
        while (len - used >= fb) {
            written += encodeFrame(pcm + used, out + written);
            used += fb;
        }
        pending_.assign(pcm + used, pcm + len);
    }
    // A flush encodes what is left as one more frame padded with silence.
    if (flush && !pending_.empty()) {
        frameStage_.assign(pending_.begin(), pending_.end());
        frameStage_.resize(fb, 0);
        written += encodeFrame(frameStage_.data(), out + written);
        pending_.clear();
    }
    return written;
}
