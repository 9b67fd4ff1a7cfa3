// The length-prefixed Speex record stream, decoded in memory.
//
// What it builds: each record is a four-byte length and at most 200 bytes of
// frame, and decodes to one frame of 160 samples (320 bytes of PCM) at most,
// so a stream of empty records is the worst: 320 bytes of PCM for every four
// input bytes, 80 times the input; the oracle allows 128. The heap is the
// PCM (and its growth by doubling) and the decoder's state.
#include <chrono>
#include <string>

#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("speex records")) {
        std::string pcm;
        SpeexWrapper::decodeRecords(std::string_view("\x00\x00\x00\x00", 4), pcm);
    }
    fuzzsupport::TimeBudget budget("speex records", std::chrono::milliseconds(2000));
    fuzzsupport::HeapPeak heap;
    std::string pcm;
    SpeexWrapper::decodeRecords(fuzzsupport::bytesOf(data, size), pcm);
    fuzzsupport::expectBuiltWithin("speex pcm bytes", size, pcm.size(), 128, 640);
    fuzzsupport::expectBuiltWithin("speex heap", size, heap.bytes(), 384, 256 * 1024);
    return 0;
}
