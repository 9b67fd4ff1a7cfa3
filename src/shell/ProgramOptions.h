#pragma once

#include <optional>
#include <string>
#include <vector>

// What the program was told on its command line.
struct ProgramOptions {
    std::optional<std::string> home;          // --home DIR: the data root
    std::optional<std::string> settingsFile;  // --settings FILE
    std::optional<std::string> language;      // --language zh-Hans|en|...
    std::optional<int> networkType;           // --network-type N (raw status-bar code)
    double runSeconds = 10;                   // --run-seconds S: how long to serve the loop
    bool help = false;
    std::string error;                        // set when the arguments could not be read

    static ProgramOptions parse(const std::vector<std::string>& args);
    static std::string usage();
};
