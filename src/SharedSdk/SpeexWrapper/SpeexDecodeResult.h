#pragma once

#include <cstddef>

// How decoding an encoded record stream ended.
struct SpeexDecodeResult {
    enum class Stop {
        EndOfData,         // every record decoded
        TruncatedRecord,   // the data ends inside a length field or a record
        BadLength,         // a length field outside 0..200
        CorruptFrame,      // the codec rejected a frame
        CannotOpenInput,   // nothing was read and no output was created
        CannotWriteOutput, // the output file could not be opened or written
    };

    Stop stop = Stop::EndOfData;
    size_t records = 0;   // records decoded
    size_t pcmBytes = 0;  // PCM bytes produced (320 per record)

    bool complete() const { return stop == Stop::EndOfData; }
};
