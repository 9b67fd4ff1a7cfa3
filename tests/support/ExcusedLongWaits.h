#pragma once

#include <cstdio>
#include <string>

#include "platform/foundation/LongMainThreadWait.h"

namespace testsupport {

// While it lives, what the long-wait checks find is printed, not failed:
// for a test's own set-up of a heavy user's rows (its waits and blocks are
// not the program's work), or for a hold known and being mended elsewhere,
// named by why. A hold mended leaves the scope with nothing to print.
class ExcusedLongWaits {
public:
    explicit ExcusedLongWaits(const char* why) : before_(platform::LongMainThreadWait::setReporter(&print)) {
        excuse() = why;
    }
    ~ExcusedLongWaits() {
        platform::LongMainThreadWait::setReporter(before_);
        // The waits of the excused part do not count against the turn the
        // test goes on in.
        platform::LongMainThreadWait::turnEnded();
    }
    ExcusedLongWaits(const ExcusedLongWaits&) = delete;
    ExcusedLongWaits& operator=(const ExcusedLongWaits&) = delete;

private:
    static const char*& excuse() {
        static const char* instance = "";
        return instance;
    }
    static void print(const std::string& what) { std::printf("[ excused: %s ] %s\n", excuse(), what.c_str()); }
    platform::LongMainThreadWait::Reporter before_;
};

}  // namespace testsupport
