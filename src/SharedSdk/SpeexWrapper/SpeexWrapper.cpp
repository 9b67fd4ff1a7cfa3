/*
 * Wraps an optional Speex encoder and stateless decoding behind one class. encodeInit creates
 * encoder_ and drops it if the codec could not start, so each encoder method falls back to -1 or 0
 * when it is absent. decodeRecords reads records from memory through SpeexRecordStream. decode
 * reads them from a file one at a time, applying the same length limits, and writes each frame's
 * PCM before reading the next. Both return a SpeexDecodeResult with the records decoded, the PCM
 * bytes produced and the reason they stopped.
 */
#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"

#include <fstream>
#include <system_error>

#include "SharedSdk/SpeexWrapper/SpeexDecoder.h"
#include "SharedSdk/SpeexWrapper/SpeexEncoder.h"
#include "SharedSdk/SpeexWrapper/SpeexRecordStream.h"

using Stop = SpeexDecodeResult::Stop;

SpeexWrapper::SpeexWrapper() = default;
SpeexWrapper::~SpeexWrapper() = default;

void SpeexWrapper::encodeInit(int mode) {
    encoder_ = std::make_unique<SpeexEncoder>(mode == kModeWideband);
    // A broken encoder is discarded, so later calls see no encoder and return their fallback
    // values.
    if (!encoder_->valid()) encoder_.reset();
}

int SpeexWrapper::setQuality(int complexity, int quality) {
    return encoder_ ? encoder_->setQuality(complexity, quality) : -1;
}

int SpeexWrapper::frameSize() const { return encoder_ ? encoder_->frameSize() : 0; }

size_t SpeexWrapper::pendingBytes() const { return encoder_ ? encoder_->pendingBytes() : 0; }

size_t SpeexWrapper::encodeBound(size_t len, bool flush) const {
    return encoder_ ? encoder_->encodeBound(len, flush) : 0;
}

int SpeexWrapper::encode(const void* pcm, size_t len, uint8_t* out, size_t outCapacity, bool flush) {
    if (!encoder_) return -1;
    // Missing buffers are checked before capacity, so they report 0 (nothing written) rather than
    // -1.
    if ((!pcm && len > 0) || !out) return 0;
    if (outCapacity < encoder_->encodeBound(len, flush)) return -1;
    return int(encoder_->encode(static_cast<const uint8_t*>(pcm), len, out, flush));
}

size_t SpeexWrapper::encode(std::string_view pcm, std::string& out, bool flush) {
    if (!encoder_) return 0;
    const size_t start = out.size();
    // The string is grown by the bound first so the encoder can write straight into it; the second
    // resize trims it to the bytes actually written.
    out.resize(start + encoder_->encodeBound(pcm.size(), flush));
    const size_t written = encoder_->encode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size(),
                                            reinterpret_cast<uint8_t*>(out.data()) + start, flush);
    out.resize(start + written);
    return written;
}

SpeexDecodeResult SpeexWrapper::decodeRecords(std::string_view records, std::string& pcm) {
    SpeexDecodeResult result;
    SpeexDecoder decoder;
    if (!decoder.valid()) {
        result.stop = Stop::CorruptFrame;
        return result;
    }
    SpeexRecordStream stream(records);
    const size_t start = pcm.size();
    // Each frame is a view into records, and the decoded PCM is appended after whatever pcm
    // already held; pcmBytes counts only the added part.
    while (auto frame = stream.next()) {
        if (!decoder.decodeFrame(*frame, pcm)) {
            result.stop = Stop::CorruptFrame;
            result.pcmBytes = pcm.size() - start;
            return result;
        }
        ++result.records;
    }
    // A corrupt frame has already returned above, so this is the stream's own reason: EndOfData,
    // TruncatedRecord or BadLength.
    result.stop = stream.stop();
    result.pcmBytes = pcm.size() - start;
    return result;
}

SpeexDecodeResult SpeexWrapper::decode(const std::filesystem::path& inFile,
                                       const std::filesystem::path& outFile) const {
    SpeexDecodeResult result;
    // A stored clip read back: only a regular file, never through a link;
    // opening a FIFO would wait for a writer.
    std::error_code ec;
    // symlink_status looks at the link itself, so a symlink is refused even when it points at a
    // regular file. The error_code overload keeps a missing file from throwing.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(inFile, ec))) {
        result.stop = Stop::CannotOpenInput;
        return result;
    }
    std::ifstream in(inFile, std::ios::binary);
    if (!in) {
        result.stop = Stop::CannotOpenInput;
        return result;
    }
    // The output is opened only after the input checks pass, so a refused input creates or
    // truncates no output file.
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    if (!out) {
        result.stop = Stop::CannotWriteOutput;
        return result;
    }
    SpeexDecoder decoder;
    if (!decoder.valid()) {
        result.stop = Stop::CorruptFrame;
        return result;
    }
    // Record by record, so a long clip never sits in memory whole and what
    // decoded before a bad record stays in the output.
    std::string frame;
    std::string pcm;
    result.stop = Stop::EndOfData;
    for (;;) {
        uint8_t length[SpeexRecordStream::kLengthBytes];
        in.read(reinterpret_cast<char*>(length), sizeof length);
        // Zero bytes read at a record boundary is the clean end; reading 1 to 3 bytes means the
        // length field was cut short.
        if (in.gcount() == 0) break;
        if (size_t(in.gcount()) < sizeof length) {
            result.stop = Stop::TruncatedRecord;
            break;
        }
        const int32_t n = SpeexRecordStream::readLength(length);
        // Same limits as SpeexRecordStream::next: a negative length (top byte 0x80 or more) or one
        // above 200 stops reading before any allocation.
        if (n < 0 || n > SpeexRecordStream::kMaxFrameBytes) {
            result.stop = Stop::BadLength;
            break;
        }
        frame.resize(size_t(n));
        in.read(frame.data(), n);
        if (in.gcount() < n) {
            result.stop = Stop::TruncatedRecord;
            break;
        }
        // pcm is cleared for each record, so it holds only this frame's samples and is reused
        // without growing.
        pcm.clear();
        if (!decoder.decodeFrame(frame, pcm)) {
            result.stop = Stop::CorruptFrame;
            break;
        }
        if (!out.write(pcm.data(), std::streamsize(pcm.size()))) {
            result.stop = Stop::CannotWriteOutput;
            break;
        }
        ++result.records;
        result.pcmBytes += pcm.size();
    }
    out.flush();
    // A write error that shows up only at flush turns a clean end into CannotWriteOutput; an
    // earlier stop reason is kept as it was.
    if (!out && result.stop == Stop::EndOfData) result.stop = Stop::CannotWriteOutput;
    return result;
}
