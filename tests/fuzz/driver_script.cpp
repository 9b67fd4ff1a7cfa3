// A driver script as --script reads it: parsed whole before any step runs.
//
// What it builds: one step a line at most, and the shortest step ("return",
// "wait 1") takes six bytes and its line's end, so at most one step a byte;
// each step keeps its line's text once. The heap (the steps, some hundred
// bytes each with the list's growth by doubling, and the texts) stays under
// 64 bytes an input byte.
#include <chrono>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/DriverScript.h"

namespace {
std::size_t parse(const std::string& text) {
    std::string error;
    const auto script = DriverScript::parse(text, &error);
    return script ? script->steps().size() : 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("driver script")) parse("tap text Hall\nwait 1\n");
    fuzzsupport::TimeBudget budget("driver script", std::chrono::milliseconds(1000));
    fuzzsupport::HeapPeak heap;
    const std::size_t steps = parse(std::string(fuzzsupport::bytesOf(data, size)));
    fuzzsupport::expectBuiltWithin("driver script steps", size, steps, 1, 1);
    fuzzsupport::expectBuiltWithin("driver script heap", size, heap.bytes(), 64, 4096);
    return 0;
}
