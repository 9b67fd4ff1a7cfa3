// zorvek-standin: the local stand-in for the maker's services, for the demo
// and for trying the program by hand. Serves until it receives SIGINT or SIGTERM.

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "common/AppSettings.h"
#include "platform/foundation/Settings.h"
#include "standin/DemoCatalogue.h"
#include "standin/DiscoveryService.h"
#include "standin/HostileAnswers.h"
#include "standin/StandinServer.h"
#include "standin/WebPageService.h"

namespace {

// Prints the flags and returns 2, which main passes on as the exit status for every bad command
// line.
int usage() {
    std::cerr << "usage: zorvek-standin [--port N] [--settings FILE] [--demo DIR [--write-settings FILE]] [--hostile SEED]\n"
                 "  --port N               listen on 127.0.0.1:N (0, the default, picks a free port)\n"
                 "  --settings FILE        the program's settings file, for the keys both sides share\n"
                 "  --demo DIR             serve the catalogue made by scripts/make-demo-catalogue DIR\n"
                 "  --write-settings FILE  write the settings the program needs to use this server\n"
                 "  --hostile SEED         damage every answer, reproducibly from SEED (see HostileAnswers.h)\n"
                 "  --first-banner PAGE    with --demo: a banner before the others opens this page of the stand-in's\n"
                 "                         (\"selectors.html?shape=siblings\")\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::optional<std::string> settingsFile, demoDirectory, settingsOut, firstBanner;
    std::optional<std::uint64_t> hostileSeed;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // A flag given as the last argument has no value, so it falls through to the usage branch,
        // like any unknown argument.
        bool hasValue = i + 1 < argc;
        if (argument == "--port" && hasValue) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            // The whole argument must be digits: "80x" leaves end on 'x' and is refused, as are
            // values outside 0..65535.
            if (*end != '\0' || value < 0 || value > 65535) return usage();
            port = static_cast<int>(value);
        } else if (argument == "--settings" && hasValue) {
            settingsFile = argv[++i];
        } else if (argument == "--demo" && hasValue) {
            demoDirectory = argv[++i];
        } else if (argument == "--first-banner" && hasValue) {
            firstBanner = argv[++i];
        } else if (argument == "--write-settings" && hasValue) {
            settingsOut = argv[++i];
        } else if (argument == "--hostile" && hasValue) {
            char* end = nullptr;
            unsigned long long value = std::strtoull(argv[++i], &end, 10);
            // Only trailing characters are checked; the seed is kept as the parsed unsigned value.
            if (*end != '\0') return usage();
            hostileSeed = value;
        } else {
            return usage();
        }
    }
    // --write-settings and --first-banner need a demo catalogue, so either one alone is a usage
    // error.
    if ((settingsOut || firstBanner) && !demoDirectory) return usage();

    // The recognition service checks requests with the same keys the program
    // holds: its built-in defaults, overridden by the same settings file.
    AppSettings::registerDefaults();
    if (settingsFile) {
        std::string error;
        if (!platform::Settings::shared().loadFile(*settingsFile, &error)) {
            std::cerr << "zorvek-standin: " << error << "\n";
            return 1;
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
        // Declared before the server, so the server stops before what its
        // routes use goes.
        std::optional<standin::DemoCatalogue::Loaded> demo;
        std::optional<standin::HostileAnswers> hostile;
        standin::StandinServer server(port);
        if (demoDirectory) {
            // Returning from inside the try still destroys the server on the way out.
            auto result = standin::DemoCatalogue::load(server, *demoDirectory);
            if (!result.loaded) {
                std::cerr << "zorvek-standin: demo catalogue: " << result.error << "\n";
                return 1;
            }
            std::cout << "demo: " << result.loaded->songs << " songs; every recognition answers "
                      << result.loaded->heardMd5sum << "; microphone " << result.loaded->microphone.string() << "\n";
            std::string error;
            // Settings are written only after the catalogue has loaded, since they take the
            // catalogue's microphone file and the server's addresses.
            if (settingsOut && !standin::DemoCatalogue::writeProgramSettings(server, *result.loaded, *settingsOut, &error)) {
                std::cerr << "zorvek-standin: " << error << "\n";
                return 1;
            }
            // Moving the loaded catalogue into demo keeps it alive until the server has stopped.
            demo = std::move(result.loaded);
            if (firstBanner)
                server.discovery().addFirstBanner({{"type_id", 2},
                                                   {"description", "Stand-in page"},
                                                   {"pic_url", server.webPages().pageUrl("cover.png")},
                                                   {"content", server.webPages().pageUrl(*firstBanner)}});
        }
        if (hostileSeed) {
            hostile.emplace(*hostileSeed);
            // The mutator captures hostile by reference, and each answer handed to it passes
            // through mutate; hostile is declared before the server, so it outlives the server's
            // threads.
            server.setAnswerMutator([&hostile](const standin::LoggedRequest& request, standin::Answer answer) {
                return hostile->mutate(request, std::move(answer));
            });
            std::cout << "hostile: every answer is damaged (seed " << *hostileSeed << ")\n";
        }
        // std::endl flushes, so the listening address is out before the main thread blocks in
        // sigwait.
        std::cout << "listening on " << server.baseUrl() << std::endl;
        int received = 0;
        // Blocks until SIGINT or SIGTERM arrives; leaving the try scope then stops the server
        // before main returns 0.
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "zorvek-standin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
