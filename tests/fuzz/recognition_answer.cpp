// Answer texts of the recognition service as the home screen and the history
// read them: the kind of answer, its songs and the first song's track.
#include "fuzz/FuzzSupport.h"
#include "player/Track.h"
#include "screens/home/HomeAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzzsupport::bytesOf(data, size));
    auto answer = HomeAnswer::classify(text);
    answer.firstMd5sum();
    (void)answer.songs().size();
    HomeAnswer::firstTrack(text);
    return 0;
}
