/*
 * Reads user-dirs.dirs text of the form XDG_<name>_DIR="value", keeping the last valid line for
 * the requested name. Values must start with $HOME or an absolute path, and a result equal to the
 * home folder is refused. xdgUserDirectory finds the file under XDG_CONFIG_HOME, or ~/.config when
 * that is unset, and passes it to the parser.
 */
#include "platform/services/XdgUserDirectory.h"

#include <cstdlib>
#include <sstream>

#include "platform/foundation/Files.h"

namespace platform {

namespace {

// The text between the double quotes, with backslash escapes undone.
std::optional<std::string> quotedValue(const std::string& text) {
    // An opening quote is required and an unterminated value gives nullopt; for example "a\"b"
    // tail yields a"b.
    if (text.size() < 2 || text.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') return value;
        // A backslash escapes the next character; one at the very end is kept as it is.
        if (c == '\\' && i + 1 < text.size()) c = text[++i];
        value += c;
    }
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    // Carriage returns are trimmed too, so files with CRLF line ends parse.
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::filesystem::path> parseXdgUserDirectory(const std::string& userDirsText, const std::string& name,
                                                           const std::filesystem::path& home) {
    const std::string key = "XDG_" + name + "_DIR";
    std::optional<std::filesystem::path> found;
    std::istringstream lines(userDirsText);
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        auto equals = line.find('=');
        // The key is compared after trimming, so spaces around '=' are accepted.
        if (equals == std::string::npos || trimmed(line.substr(0, equals)) != key) continue;
        auto value = quotedValue(trimmed(line.substr(equals + 1)));
        if (!value) continue;
        std::filesystem::path folder;
        if (value->rfind("$HOME", 0) == 0) {
            std::string rest = value->substr(5);
            if (!rest.empty() && rest.front() != '/') continue;  // "$HOMEWORK" is no home path
            // With home /home/u, "$HOME/Music" gives rest "/Music" and /home/u/Music; a bare
            // "$HOME" gives the home folder, refused below.
            folder = home / std::filesystem::path(rest).relative_path();
        } else if (!value->empty() && value->front() == '/') {
            folder = *value;
        } else {
            // Relative values and other variables are skipped.
            continue;
        }
        found = folder;  // the last line for the key wins, as in the shell
    }
    if (!found) return std::nullopt;
    // The second comparison catches "$HOME/", whose normal form keeps its trailing slash and so
    // differs from home's.
    if (found->lexically_normal() == home.lexically_normal() ||
        found->lexically_normal() == (home / "").lexically_normal())
        return std::nullopt;
    return found;
}

std::optional<std::filesystem::path> xdgUserDirectory(const std::string& name) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path config =
        configHome && *configHome ? std::filesystem::path(configHome) : std::filesystem::path(home) / ".config";
    auto text = readFile(config / "user-dirs.dirs");
    // No file means no folder.
    if (!text) return std::nullopt;
    return parseXdgUserDirectory(*text, name, home);
}

}  // namespace platform
