#pragma once

#include <filesystem>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/TestDriver.h"

// A small text script of driver steps, one a line, for running the program
// from outside (--headless --script FILE). Blank lines and lines starting
// with '#' are skipped. Steps:
//   tap text <text>        tap the visible view showing exactly <text>
//   tap tag <number>       tap the visible view with that tag
//   tap at <x> <y>         tap the window point (for pictures that show no text)
//   swipe up|down|left|right   drag a finger across the middle of the screen
//                          (up scrolls a list on, towards its end)
//   type <text>            type into the focused field (the rest of the line)
//   return                 press the return key
//   advance <seconds>      move the run loop's clock (timers, animations);
//                          then the views at rest off the device's pixel
//                          grid are named (the script stops on them with
//                          ZORVEK_PIXEL_GRID_STRICT set)
//   wait <seconds>         let real time pass (answers from services arrive)
//   wait-for <text>        wait up to 10 s of real time until <text> shows
//   snapshot <file.png>    write a picture of the screen
//   background | foreground   the application leaves or comes back
//   minimise | restore     the window goes off the screen or comes back
//                          (nothing without a window)
//   mark <text>            print the text (an outside observer times a stretch)
class DriverScript {
public:
    struct Step {
        enum class Kind { TapText, TapTag, TapAt, Swipe, Type, Return, Advance, Wait, WaitFor, Snapshot, Background, Foreground, Minimise, Restore, Mark };
        Kind kind;
        std::string text;  // text, file, swipe direction
        double seconds = 0;
        int tag = 0;
        int line = 0;
        double x = 0, y = 0;  // tap at
    };
    struct Hooks {
        std::function<void()> background;
        std::function<void()> foreground;
        std::function<void()> minimise;
        std::function<void()> restore;
        // Pumps the run loop until pred holds or seconds of real time pass.
        std::function<bool(const std::function<bool()>& pred, double seconds)> pumpFor;
        // Moves time on for "advance"; the driver's own advance when unset
        // (a window on the real clock lets real time pass instead).
        std::function<void(double seconds)> advance;
        // What the window did since the last mark, said on a mark's line.
        std::function<std::string()> markNote;
    };

    static constexpr double kWaitForSeconds = 10;
    // A script is a few hundred steps; a file far past that is a mistake
    // (a recording or a picture given as the script), refused unread.
    static constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

    // Parses the whole script first, so a mistake on line 9 is reported before
    // line 1 runs. On failure error says which line and why.
    static std::optional<DriverScript> parse(const std::string& text, std::string* error);
    static std::optional<DriverScript> load(const std::filesystem::path& file, std::string* error);

    const std::vector<Step>& steps() const { return steps_; }

    // Runs the steps in order, telling log about each as it ends (flushed, so
    // a reader of the log sees it at once); stops at the first
    // step that fails and answers why ("" when every step ran).
    std::string run(platform::TestDriver& driver, const Hooks& hooks, std::ostream& log) const;

private:
    std::vector<Step> steps_;
};
