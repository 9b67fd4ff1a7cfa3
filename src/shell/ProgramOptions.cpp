/*
 * Turns the command-line arguments into a ProgramOptions record and supplies the usage text. parse
 * walks the arguments once, taking the following argument as the value of each option that needs
 * one. It stops at the first mistake with error set, then applies the rules that tie --window and
 * --script together.
 */
#include "shell/ProgramOptions.h"

#include <cstdlib>

ProgramOptions ProgramOptions::parse(const std::vector<std::string>& args) {
    ProgramOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Consumes the next argument as this option's value; at the end of the list it sets error
        // instead, which ends the loop below.
        auto next = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                options.error = "missing value after " + arg;
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string value;
        // --help does not stop parsing, so an error in a later argument is still reported.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--home") {
            if (next(value)) options.home = value;
        } else if (arg == "--settings") {
            if (next(value)) options.settingsFile = value;
        } else if (arg == "--language") {
            if (next(value)) options.language = value;
        } else if (arg == "--network-type") {
            if (next(value)) {
                char* end = nullptr;
                long n = std::strtol(value.c_str(), &end, 10);
                // The whole value must be a number in range: "5" is taken, while "", "5x" and "6"
                // set error.
                if (end == value.c_str() || *end != '\0' || n < 0 || n > 5)
                    options.error = "--network-type takes a number from 0 to 5";
                else
                    options.networkType = int(n);
            }
        } else if (arg == "--run-seconds") {
            if (next(value)) {
                char* end = nullptr;
                double s = std::strtod(value.c_str(), &end);
                // As with the network type, trailing text is refused: "0.5" is taken, while "-1"
                // and "2s" are not.
                if (end == value.c_str() || *end != '\0' || s < 0)
                    options.error = "--run-seconds takes a number of seconds";
                else
                    options.runSeconds = s;
            }
        } else if (arg == "--audio-file") {
            if (next(value)) options.audioFile = value;
        } else if (arg == "--audio-device") {
            // Clears any earlier --audio-file, so the later of the two options wins: "--audio-file
            // a.wav --audio-device" leaves no file.
            options.audioFile.reset();
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script") {
            if (next(value)) options.script = value;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--snapshot") {
            if (next(value)) options.snapshot = value;
        } else {
            options.error = "unknown option " + arg;
        }
        // Stops at the first bad argument, so error names that one and later arguments are not
        // read.
        if (!options.error.empty()) break;
    }
    // Checked only after every argument is read, so --window may come before or after --script.
    if (options.error.empty() && options.window && !options.script) options.error = "--window needs --script";
    // A script without --window runs headless even when --headless was not given.
    if (options.error.empty() && options.script && !options.window) options.headless = true;
    return options;
}

std::string ProgramOptions::usage() {
    return "usage: zorvek [--home DIR] [--settings FILE] [--language LANG] [--network-type N]\n"
           "              [--audio-file FILE | --audio-device] [--headless [--script FILE] [--snapshot FILE]]\n"
           "              [--script FILE --window]\n"
           "              [--run-seconds S]\n"
           "  --home DIR         data root (default $ZORVEK_HOME, else ~/.local/share/zorvek)\n"
           "  --settings FILE    settings file (default DIR/settings.json)\n"
           "  --language LANG    first preferred language, e.g. zh-Hans or en\n"
           "  --network-type N   data network: 0 none, 1-3 cellular, 5 Wi-Fi\n"
           "  --audio-file FILE  recognise from an audio file (looped) instead of the microphone\n"
           "  --audio-device     recognise from the default input device (the default)\n"
           "  --headless         no window: start, write a PNG of the start screen, exit\n"
           "  --script FILE      run the driver steps in FILE (implies --headless; see README)\n"
           "  --window           with --script: run the steps in the window, in real time\n"
           "  --snapshot FILE    where --headless writes the start screen (default DIR/snapshots/start.png)\n"
           "  --run-seconds S    how long to serve the main loop (window: until closed; headless: 0.5)\n";
}
