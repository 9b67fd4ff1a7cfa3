#include "SharedSdk/SpeexWrapper/SpeexDecoder.h"

#include <speex/speex.h>

#include <cmath>

SpeexDecoder::SpeexDecoder() {
    state_ = speex_decoder_init(&speex_nb_mode);
    if (!state_) return;
    bits_ = std::make_unique<SpeexBits>();
    speex_bits_init(bits_.get());
    speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
    int enhance = 1;
    speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhance);
    samples_.assign(size_t(frameSize_), 0.0f);
}

SpeexDecoder::~SpeexDecoder() {
    if (bits_) speex_bits_destroy(bits_.get());
    if (state_) speex_decoder_destroy(state_);
}

bool SpeexDecoder::decodeFrame(std::string_view frame, std::string& pcm) {
    if (!valid()) return false;
    // read_from copies the bytes; the codec never sees more than the frame.
    speex_bits_read_from(bits_.get(), const_cast<char*>(frame.data()), int(frame.size()));
    if (speex_decode(state_, bits_.get(), samples_.data()) < 0) return false;
    const size_t start = pcm.size();
    pcm.resize(start + samples_.size() * 2);
    for (size_t i = 0; i < samples_.size(); ++i) {
        // Truncation toward zero; values beyond the 16-bit range saturate
        // rather than wrap into a loud click.
        float v = std::trunc(samples_[i]);
        if (!(v >= -32768.0f)) v = -32768.0f;  // also catches NaN
        if (v > 32767.0f) v = 32767.0f;
        const auto s = uint16_t(int16_t(v));
        pcm[start + 2 * i] = char(s & 0xff);
        pcm[start + 2 * i + 1] = char(s >> 8);
    }
    return true;
}
