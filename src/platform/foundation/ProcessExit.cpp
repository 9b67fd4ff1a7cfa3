#include "platform/foundation/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/foundation/FlushOnExit.h"

namespace platform {

void endProcess(int code) {
    FlushOnExit::runAll();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace platform
