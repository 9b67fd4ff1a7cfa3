// The index letter of a name, taken from its first character.
//
// What it builds: one letter whatever the name; the heap at most the name's
// copy and a constant.
#include <chrono>
#include <cstdlib>

#include "common/PinYin.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("pinyin")) PinYin::getFirstLetter("汉");
    fuzzsupport::TimeBudget budget("pinyin letter", std::chrono::milliseconds(1000));
    fuzzsupport::HeapPeak heap;
    auto letter = PinYin::getFirstLetter(std::string(fuzzsupport::bytesOf(data, size)));
    if (letter.size() != 1) std::abort();
    fuzzsupport::expectBuiltWithin("pinyin heap", size, heap.bytes(), 4, 4096);
    return 0;
}
