#include "platform/foundation/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/foundation/ProcessExit.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

// The handler only writes the signal's number to this pipe (all a handler
// may safely do); the watching thread reads it.
int pipeEnds[2] = {-1, -1};

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] auto written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

void watch() {
    int seen = 0;
    while (true) {
        unsigned char number = 0;
        const auto got = ::read(pipeEnds[0], &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return;
        const int code = 128 + number;
        if (++seen == 1)
            RunLoop::main().post([code] { endProcess(code); });
        else
            endProcess(code);
    }
}

}  // namespace

void EndSignals::install() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    std::thread(watch).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the starter chose to ignore (nohup, a background job)
        // stays ignored.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace platform
