#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "SharedSdk/SpeexWrapper/SpeexDecodeResult.h"

class SpeexEncoder;

// The one place that talks to the Speex codec. The encoder side cuts raw PCM
// (signed 16-bit mono samples, host order, 8000 Hz for narrowband) into codec
// frames across calls and writes the encoded record stream (see
// SpeexRecordStream); the decoder side turns a whole record file back into
// raw PCM (160 samples, 320 bytes, per record).
class SpeexWrapper {
public:
    static constexpr int kModeNarrowband = 0;
    static constexpr int kModeWideband = 1;

    SpeexWrapper();
    ~SpeexWrapper();
    SpeexWrapper(const SpeexWrapper&) = delete;
    SpeexWrapper& operator=(const SpeexWrapper&) = delete;

    // Makes the encoder: wideband for mode 1, narrowband for any other value.
    // Reads the frame size and clears the pending samples. Must come before
    // any encoding; calling it again starts a fresh encoder.
    void encodeInit(int mode);

    // Sets complexity, then quality (each capped at 10). 0 on success, the
    // codec's error code of the first failing setting, -1 before encodeInit.
    int setQuality(int complexity, int quality);

    // Samples per frame (160 narrowband, 320 wideband); 0 before encodeInit.
    int frameSize() const;
    // Bytes of PCM kept from earlier calls, always less than one frame.
    size_t pendingBytes() const;

    // Bytes that encode may write at most for len new bytes: one record of
    // 4 + 2 x frameSize() bytes per whole frame of pending + new samples, plus
    // one for a flush.
    size_t encodeBound(size_t len, bool flush) const;

    // Encodes the pending samples followed by len new bytes into records,
    // keeping a trailing part frame for the next call (or, with flush,
    // encoding it padded with zero samples). Returns the bytes written.
    // 0 when nothing was written or pcm/out is missing.
    // -1, consuming nothing, before encodeInit or when outCapacity is below
    // encodeBound(len, flush): the encoder never writes past its output.
    int encode(const void* pcm, size_t len, uint8_t* out, size_t outCapacity, bool flush);

    // The same, appending the records to out (grown by the bound as needed).
    // Returns the bytes appended (0 before encodeInit).
    size_t encode(std::string_view pcm, std::string& out, bool flush);

    // Decodes the record file inFile into the raw PCM file outFile
    // (narrowband, perceptual enhancement on). Stops at the end of the data or
    // at the first record that is not valid (a length outside 0..200, a
    // record cut short, a frame the codec rejects); what was decoded before
    // stays in outFile. When inFile cannot be opened no output is created.
    SpeexDecodeResult decode(const std::filesystem::path& inFile, const std::filesystem::path& outFile) const;

    // The same in memory: appends the PCM of every valid record to pcm.
    static SpeexDecodeResult decodeRecords(std::string_view records, std::string& pcm);

private:
    std::unique_ptr<SpeexEncoder> encoder_;
};
