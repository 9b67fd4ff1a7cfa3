#include "platform/foundation/LongMainThreadWait.h"

#include <atomic>

namespace {

std::atomic<platform::LongMainThreadWait::Reporter> reporter{nullptr};

}  // namespace

platform::LongMainThreadWait::Reporter platform::LongMainThreadWait::setReporter(Reporter next) {
    return reporter.exchange(next);
}

void platform::LongMainThreadWait::report(const std::string& what) {
    if (auto report = reporter.load()) report(what);
}
