// zorvek-standin: the local stand-in for the maker's services, for the demo
// and for trying the program by hand. Serves until it receives SIGINT or SIGTERM.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "standin/StandinServer.h"

namespace {

int usage() {
    std::cerr << "usage: zorvek-standin [--port N]   (N = 0 picks a free port)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) return usage();
            port = static_cast<int>(value);
        } else {
            return usage();
        }
    }

    // Block the stop signals before the server's threads start so that only
    // the sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        standin::StandinServer server(port);
        std::cout << "listening on " << server.baseUrl() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "zorvek-standin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
