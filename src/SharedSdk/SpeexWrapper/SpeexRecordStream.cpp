/*
 * Frames Speex frames as length-prefixed records and reads them back. appendRecord writes a
 * little-endian length followed by the frame bytes. next walks the held view from offset_ and
 * returns each frame as a view into the caller's data, so that data must outlive the frames. It
 * records the first stop reason, and every later call returns nullopt without reading again.
 */
#include "SharedSdk/SpeexWrapper/SpeexRecordStream.h"

void SpeexRecordStream::writeLength(uint8_t* dst, uint32_t n) {
    dst[0] = uint8_t(n);
    dst[1] = uint8_t(n >> 8);
    dst[2] = uint8_t(n >> 16);
    dst[3] = uint8_t(n >> 24);
}

int32_t SpeexRecordStream::readLength(const uint8_t* src) {
    // The bytes are put together as unsigned and then cast. A top byte of 0x80 or more therefore
    // gives a negative length, which next rejects as BadLength; bytes A0 00 00 00 give 160.
    const uint32_t n = uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16) | (uint32_t(src[3]) << 24);
    return int32_t(n);
}

void SpeexRecordStream::appendRecord(std::string& out, std::string_view frame) {
    uint8_t length[kLengthBytes];
    writeLength(length, uint32_t(frame.size()));
    out.append(reinterpret_cast<const char*>(length), kLengthBytes);
    out.append(frame);
}

std::optional<std::string_view> SpeexRecordStream::next() {
    if (stopped_) return std::nullopt;
    // offset_ only moves past records that were fully present, so it never passes data_.size() and
    // left cannot wrap.
    const size_t left = data_.size() - offset_;
    auto stopWith = [this](SpeexDecodeResult::Stop why) -> std::optional<std::string_view> {
        stopped_ = true;
        stop_ = why;
        return std::nullopt;
    };
    if (left == 0) return stopWith(SpeexDecodeResult::Stop::EndOfData);
    if (left < kLengthBytes) return stopWith(SpeexDecodeResult::Stop::TruncatedRecord);
    const int32_t n = readLength(reinterpret_cast<const uint8_t*>(data_.data() + offset_));
    if (n < 0 || n > kMaxFrameBytes) return stopWith(SpeexDecodeResult::Stop::BadLength);
    // A record cut short is not decoded: its bits would be read past their end.
    if (left - kLengthBytes < size_t(n)) return stopWith(SpeexDecodeResult::Stop::TruncatedRecord);
    const std::string_view frame = data_.substr(offset_ + kLengthBytes, size_t(n));
    offset_ += kLengthBytes + size_t(n);
    return frame;
}
