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
    // With only, just the reports that name it are printed (the known
    // hold's kind and queue); any other still fails the test.
    explicit ExcusedLongWaits(const char* why, const char* only = nullptr)
        : before_(platform::LongMainThreadWait::setReporter(&print)), outerExcuse_(excuse()),
          outerOnly_(onlyPart()), outerPrevious_(previous()) {
        excuse() = why;
        onlyPart() = only;
        // Inside another excuse, what this one does not excuse goes where
        // the outer one's would have.
        if (before_ != &print) previous() = before_;
    }
    ~ExcusedLongWaits() {
        excuse() = outerExcuse_;
        onlyPart() = outerOnly_;
        previous() = outerPrevious_;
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
    static const char*& onlyPart() {
        static const char* instance = nullptr;
        return instance;
    }
    static platform::LongMainThreadWait::Reporter& previous() {
        static platform::LongMainThreadWait::Reporter instance = nullptr;
        return instance;
    }
    static void print(const std::string& what) {
        if (onlyPart() && what.find(onlyPart()) == std::string::npos) {
            if (previous()) previous()(what);
            return;
        }
        std::printf("[ excused: %s ] %s\n", excuse(), what.c_str());
    }
    platform::LongMainThreadWait::Reporter before_;
    const char* outerExcuse_;
    const char* outerOnly_;
    platform::LongMainThreadWait::Reporter outerPrevious_;
};

}  // namespace testsupport
