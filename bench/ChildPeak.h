#pragma once

// Peak resident memory is counted for the whole process and only ever
// grows, so one process cannot tell what each of several items cost. Each
// item therefore runs in a child of its own: the child resets its high-water
// mark, does the work, and reports how far the mark rose above where it
// started. The child also leaves its threads behind with it.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsupport {

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); -1 when absent.
inline long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

inline void resetPeak() {
    // "5" sets the high-water mark back to what is resident now.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct ChildPeak {
    double megabytes = 0;  // how far the peak resident memory rose
    long note = 0;         // what the work returned
};

// What a fresh child's peak resident memory rose while work ran, and what
// the work returned; nullopt when the child died or the work returned a
// negative note (it could not do its item).
inline std::optional<ChildPeak> peakGrowth(const std::function<long()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        // Free memory the parent's heap still holds would be taken again
        // without showing as growth: give it back first.
        ::malloc_trim(0);
        resetPeak();
        const long before = statusKilobytes("VmHWM");
        const long note = work();
        const long after = statusKilobytes("VmHWM");
        const long report[2] = {note < 0 ? -1 : after - before, note};
        (void)!::write(fds[1], report, sizeof report);
        ::_exit(0);
    }
    ::close(fds[1]);
    long report[2] = {-1, 0};
    const bool read = ::read(fds[0], report, sizeof report) == sizeof report;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || report[0] < 0 || !WIFEXITED(status)) return std::nullopt;
    return ChildPeak{double(report[0]) / 1024.0, report[1]};
}

}  // namespace benchsupport
