#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SharedSdk/SpeexWrapper/SpeexDecodeResult.h"

// The encoded record stream: records of a 4-byte length n (signed 32-bit,
// little-endian) followed by n bytes holding one Speex frame, with no header
// and no end marker. This is what recognition requests carry, what recorded
// task clips are uploaded as and what voice clips are downloaded as.
//
// Reading: a reader over the bytes hands out one frame at a time and stops at
// the end of the data or at the first record that is not valid.
class SpeexRecordStream {
public:
    static constexpr size_t kLengthBytes = 4;
    // The longest frame a decoder accepts.
    static constexpr int32_t kMaxFrameBytes = 200;

    // Appends one record holding frame.
    static void appendRecord(std::string& out, std::string_view frame);
    // Writes n as the 4-byte little-endian length field at dst.
    static void writeLength(uint8_t* dst, uint32_t n);
    // Reads the 4-byte little-endian length field at src.
    static int32_t readLength(const uint8_t* src);

    explicit SpeexRecordStream(std::string_view data) : data_(data) {}

    // The next frame, or nullopt when reading has stopped (see stop()).
    std::optional<std::string_view> next();
    // Why reading stopped (EndOfData, TruncatedRecord or BadLength); EndOfData
    // while frames remain.
    SpeexDecodeResult::Stop stop() const { return stop_; }
    // Bytes consumed by the frames handed out so far.
    size_t offset() const { return offset_; }

private:
    std::string_view data_;
    size_t offset_ = 0;
    bool stopped_ = false;
    SpeexDecodeResult::Stop stop_ = SpeexDecodeResult::Stop::EndOfData;
};
