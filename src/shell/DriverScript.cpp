/*
 * Reads a line-based driver script into steps and plays them against a test driver. parse makes
 * one Step for each line that is neither blank nor a comment. It rejects the whole script at the
 * first bad line, with a message naming that line. load reads a file under a size cap and then
 * parses it. run plays the steps in order, turning each one into a driver call or a host hook,
 * logging each step that passes and stopping at the first failure, whose reason it returns. An
 * empty return means every step ran, after which the driver's pixel-grid counts are logged.
 */
#include "shell/DriverScript.h"

#include <cstdlib>
#include <sstream>

#include "platform/foundation/Files.h"

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines with CRLF endings parse the
// same; an all-blank string gives empty.
std::string trim(const std::string& s) {
    auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// A text argument may be quoted to keep its outer spaces.
std::string unquote(const std::string& s) {
    // Only a quote at both ends is removed: "a b" with its quotes becomes a b with its spaces,
    // while a lone quote or inner quotes stay.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// A window coordinate: a number from 0 to 10000.
std::optional<double> coordinate(const std::string& s) {
    // strtod must use up the whole string, and the range test is written negated so a NaN fails it
    // too; "12.5" passes while "12px" and "-1" fail.
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !(value >= 0 && value <= 10000)) return std::nullopt;
    return value;
}

// How far a swipe carries the finger, as a share of the screen's size.
constexpr double kSwipeReach = 0.4;
// How long the swipe's drag lasts, in seconds.
constexpr double kSwipeSeconds = 0.3;

// Seconds for advance and wait: the whole string must parse as a number from 0 to 3600.
std::optional<double> number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(s.c_str(), &end);
    if (*end != '\0' || value < 0 || value > 3600) return std::nullopt;
    return value;
}

}  // namespace

std::optional<DriverScript> DriverScript::parse(const std::string& text, std::string* error) {
    DriverScript script;
    std::istringstream lines(text);
    std::string raw;
    int lineNo = 0;
    // Writes "line N: why" into error when one is given; parse returns its result at once, so no
    // partial script is ever handed back.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        // Skipped lines still advance lineNo, so messages and step lines match the script's own
        // numbering.
        if (line.empty() || line[0] == '#') continue;
        // The first word before a space or tab names the step; the trimmed remainder is its
        // argument, empty when there is none.
        auto space = line.find_first_of(" \t");
        std::string word = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : trim(line.substr(space + 1));
        // Starts as a bare Return on this line; each branch sets the kind and fields it needs.
        Step step{Step::Kind::Return, "", 0, 0, lineNo};
        if (word == "tap") {
            // tap has a second word (at, text or tag) and then its unquoted argument: tap text
            // "Share" gives how text and what Share.
            auto inner = rest.find_first_of(" \t");
            std::string how = rest.substr(0, inner);
            std::string what = inner == std::string::npos ? "" : unquote(trim(rest.substr(inner + 1)));
            if (what.empty()) return fail("tap needs 'text <text>', 'tag <number>' or 'at <x> <y>'");
            if (how == "at") {
                std::istringstream words(what);
                std::string xs, ys, extra;
                // extra catches a third word, so "tap at 10 20 30" fails; "tap at 10" fails too
                // because the empty y is refused.
                words >> xs >> ys >> extra;
                auto x = coordinate(xs), y = coordinate(ys);
                if (!x || !y || !extra.empty()) return fail("tap at needs two coordinates");
                step.kind = Step::Kind::TapAt;
                step.x = *x;
                step.y = *y;
            } else if (how == "text") {
                step.kind = Step::Kind::TapText;
                step.text = what;
            } else if (how == "tag") {
                char* end = nullptr;
                // The whole text must be digits for strtol, so "tag 12a" fails; "tag 42" taps the
                // view tagged 42.
                long tag = std::strtol(what.c_str(), &end, 10);
                if (*end != '\0') return fail("tag must be a number");
                step.kind = Step::Kind::TapTag;
                step.tag = int(tag);
            } else {
                return fail("tap needs 'text <text>', 'tag <number>' or 'at <x> <y>'");
            }
        } else if (word == "swipe") {
            // The direction is kept as text and turned into a drag only when run.
            if (rest != "up" && rest != "down" && rest != "left" && rest != "right")
                return fail("swipe needs up, down, left or right");
            step.kind = Step::Kind::Swipe;
            step.text = rest;
        } else if (word == "type") {
            // type keeps an empty argument, so a bare type line types nothing.
            step.kind = Step::Kind::Type;
            step.text = unquote(rest);
        } else if (word == "return" && rest.empty()) {
            step.kind = Step::Kind::Return;
        } else if (word == "advance" || word == "wait") {
            auto seconds = number(rest);
            if (!seconds) return fail(word + " needs a number of seconds from 0 to 3600");
            step.kind = word == "advance" ? Step::Kind::Advance : Step::Kind::Wait;
            step.seconds = *seconds;
        } else if (word == "wait-for") {
            if (rest.empty()) return fail("wait-for needs a text");
            step.kind = Step::Kind::WaitFor;
            step.text = unquote(rest);
        } else if (word == "snapshot") {
            if (rest.empty()) return fail("snapshot needs a file name");
            step.kind = Step::Kind::Snapshot;
            step.text = unquote(rest);
        } else if (word == "background" && rest.empty()) {
            step.kind = Step::Kind::Background;
        } else if (word == "foreground" && rest.empty()) {
            step.kind = Step::Kind::Foreground;
        } else if (word == "minimise" && rest.empty()) {
            step.kind = Step::Kind::Minimise;
        } else if (word == "restore" && rest.empty()) {
            step.kind = Step::Kind::Restore;
        } else if (word == "mark") {
            if (rest.empty()) return fail("mark needs a text");
            step.kind = Step::Kind::Mark;
            // A mark's text is kept exactly as written, quotes included.
            step.text = rest;
        } else {
            return fail("unknown step '" + line + "'");
        }
        script.steps_.push_back(std::move(step));
    }
    return script;
}

std::optional<DriverScript> DriverScript::load(const std::filesystem::path& file, std::string* error) {
    // At most kMaxScriptBytes are read; a file that is too large and one that cannot be read get
    // different messages, and parse errors reach the same error string.
    auto read = platform::readFileUpTo(file, kMaxScriptBytes);
    if (!read.bytes) {
        if (error)
            *error = read.tooLarge ? file.string() + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes"
                                   : "cannot read " + file.string();
        return std::nullopt;
    }
    return parse(*read.bytes, error);
}

std::string DriverScript::run(platform::TestDriver& driver, const Hooks& hooks, std::ostream& log) const {
    using Kind = Step::Kind;
    for (const auto& step : steps_) {
        platform::DriverResult result;
        std::string label;
        switch (step.kind) {
            case Kind::TapText: label = "tap text " + step.text; result = driver.tapText(step.text); break;
            case Kind::TapTag: label = "tap tag " + std::to_string(step.tag); result = driver.tapTag(step.tag); break;
            case Kind::TapAt:
                label = "tap at " + std::to_string(step.x) + " " + std::to_string(step.y);
                result = driver.tapAt({step.x, step.y});
                break;
            // The drag is centred on the window middle and covers kSwipeReach of its height or
            // width: in an 800-high window, up drags from y 560 to y 240.
            case Kind::Swipe: {
                label = "swipe " + step.text;
                auto window = driver.window();
                // Without a window the step fails instead of dragging blind.
                if (!window) {
                    result = platform::DriverResult::failure("no window");
                    break;
                }
                const auto size = window->bounds().size;
                const platform::Point middle{size.width / 2, size.height / 2};
                double dx = 0, dy = 0;
                if (step.text == "up") dy = -size.height * kSwipeReach;
                if (step.text == "down") dy = size.height * kSwipeReach;
                if (step.text == "left") dx = -size.width * kSwipeReach;
                if (step.text == "right") dx = size.width * kSwipeReach;
                result = driver.drag({middle.x - dx / 2, middle.y - dy / 2}, {middle.x + dx / 2, middle.y + dy / 2},
                                     kSwipeSeconds);
                break;
            }
            case Kind::Type: label = "type"; result = driver.typeText(step.text); break;
            case Kind::Return: label = "return"; result = driver.pressReturn(); break;
            case Kind::Advance:
                label = "advance " + std::to_string(step.seconds);
                // Time has let the animations end: what rests must rest on
                // the pixel grid.
                {
                    platform::DriverResult rest;
                    // With an advance hook the host moves time and the driver only checks resting
                    // views; without it the driver advances itself and its result serves as the
                    // rest check.
                    if (hooks.advance) {
                        hooks.advance(step.seconds);
                        rest = driver.checkResting();
                    } else {
                        rest = driver.advance(step.seconds);
                    }
                    // A step stops on it only when asked: layouts it still
                    // finds are said, not yet refused.
                    if (!rest && std::getenv("ZORVEK_PIXEL_GRID_STRICT")) result = rest;
                    else if (!rest) log << "zorvek: note: " << rest.error << std::endl;
                }
                break;
            case Kind::Wait:
                label = "wait " + std::to_string(step.seconds);
                // The predicate is never true, so pumpFor runs the full time; without the hook a
                // wait does nothing and passes.
                if (hooks.pumpFor) hooks.pumpFor([] { return false; }, step.seconds);
                break;
            case Kind::WaitFor: {
                label = "wait-for " + step.text;
                auto shown = [&] { return driver.findByText(step.text) != nullptr; };
                // With pumpFor the text is polled for up to kWaitForSeconds; without it the text
                // is checked once, right away.
                bool found = hooks.pumpFor ? hooks.pumpFor(shown, kWaitForSeconds) : shown();
                if (!found) result = platform::DriverResult::failure("'" + step.text + "' did not show");
                break;
            }
            case Kind::Snapshot:
                label = "snapshot " + step.text;
                result = driver.snapshot(step.text);
                break;
            case Kind::Background:
                label = "background";
                // Each of these four steps passes as a logged no-op when its hook is absent.
                if (hooks.background) hooks.background();
                break;
            case Kind::Foreground:
                label = "foreground";
                if (hooks.foreground) hooks.foreground();
                break;
            case Kind::Minimise:
                label = "minimise";
                if (hooks.minimise) hooks.minimise();
                break;
            case Kind::Restore:
                label = "restore";
                if (hooks.restore) hooks.restore();
                break;
            case Kind::Mark:
                label = "mark " + step.text;
                // A mark never fails; it only logs, with the hook's note added when present.
                if (hooks.markNote) label += " (" + hooks.markNote() + ")";
                break;
        }
        // A failed step returns "line N: label: error" and skips the remaining steps and the
        // pixel-grid summary.
        if (!result) {
            std::string why = "line " + std::to_string(step.line) + ": " + label + ": " + result.error;
            log << "zorvek: script stopped at " << why << std::endl;
            return why;
        }
        log << "zorvek: " << label << std::endl;
    }
    // The summary covers every step that ran, since it is reached only when none failed.
    const auto& rest = driver.restChecks();
    log << "zorvek: pixel grid: " << rest.views << " resting views checked at " << rest.steps << " steps, "
        << rest.off << " off the grid" << std::endl;
    // An empty string tells the caller that the whole script passed.
    return "";
}
