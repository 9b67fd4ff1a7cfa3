/*
 * Reports each lost write as one line on standard error.
 */
#include "storage/StoreLog.h"

#include <cstdio>

void StoreLog::notKept(const std::string& file, const std::string& cause) {
    std::fprintf(stderr, "zorvek: not stored in %s: %s\n", file.c_str(), cause.c_str());
}
