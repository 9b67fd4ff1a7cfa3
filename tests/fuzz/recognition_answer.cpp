// Answer texts of the recognition service as the home screen and the history
// read them: the kind of answer, its songs and the first song's track.
//
// What it builds: one song for each object of the answer's list at most (an
// object takes at least the three bytes of "{},"), so at most one song a
// byte; the heap (the tree, the list of songs, one track) under 400 bytes an
// input byte, as for the web API's records (fuzz_json_records).
#include <chrono>

#include "fuzz/FuzzSupport.h"
#include "player/Track.h"
#include "screens/home/HomeAnswer.h"

namespace {
std::size_t read(const std::string& text) {
    auto answer = HomeAnswer::classify(text);
    answer.firstMd5sum();
    const std::size_t songs = answer.songs().size();
    HomeAnswer::firstTrack(text);
    return songs;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("recognition answer")) read(R"({"status":0,"data":[{"md5sum":"a","title":"t"}]})");
    fuzzsupport::TimeBudget budget("recognition answer", std::chrono::milliseconds(2000));
    fuzzsupport::HeapPeak heap;
    const std::string text(fuzzsupport::bytesOf(data, size));
    fuzzsupport::expectBuiltWithin("recognition songs", size, read(text), 1, 1);
    fuzzsupport::expectBuiltWithin("recognition heap", size, heap.bytes(), 400, 64 * 1024);
    return 0;
}
