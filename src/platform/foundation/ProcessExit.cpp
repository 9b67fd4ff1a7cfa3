#include "platform/foundation/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace platform {

void endProcess(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace platform
