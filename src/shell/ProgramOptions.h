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
    std::optional<double> runSeconds;         // --run-seconds S: how long to serve the loop (window: until closed)
    std::optional<std::string> audioFile;     // --audio-file FILE: capture from this file, not the microphone
    bool headless = false;                    // --headless: no window, even with a display
    std::optional<std::string> script;        // --script FILE: driver steps to run (headless)
    bool window = false;                      // --window: run the script in the window, on the real clock
    std::optional<std::string> snapshot;      // --snapshot FILE: where the headless start screen goes
    bool help = false;
    std::string error;                        // set when the arguments could not be read

    static ProgramOptions parse(const std::vector<std::string>& args);
    static std::string usage();
};
