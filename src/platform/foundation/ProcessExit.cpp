#include "platform/foundation/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/foundation/FlushOnExit.h"
#include "platform/foundation/SanitizerSupport.h"

namespace platform {

void endProcess(int code) {
    FlushOnExit::runAll();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // _Exit skips the sanitizers' own end-of-process work, so a sanitizer
    // build asks for it here: leaks found now fail the process.
    if (sanitizer::leaksFound() && code == 0) code = sanitizer::kFailureExitCode;
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace platform
