// The index letter of a name, taken from its first character.
#include <cstdlib>

#include "common/PinYin.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto letter = PinYin::getFirstLetter(std::string(fuzzsupport::bytesOf(data, size)));
    if (letter.size() != 1) std::abort();
    return 0;
}
