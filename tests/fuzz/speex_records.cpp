// The length-prefixed Speex record stream, decoded in memory.
#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string pcm;
    SpeexWrapper::decodeRecords(fuzzsupport::bytesOf(data, size), pcm);
    return 0;
}
