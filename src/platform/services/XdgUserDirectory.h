#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The desktop's named user folders ("MUSIC", "PICTURES", ...) as the user's
// user-dirs.dirs file gives them. A folder that is not configured, or that
// is the home folder itself (the desktop's way to switch one off), is none.
std::optional<std::filesystem::path> xdgUserDirectory(const std::string& name);

// The same, read from the file's text with the given home folder.
std::optional<std::filesystem::path> parseXdgUserDirectory(const std::string& userDirsText, const std::string& name,
                                                           const std::filesystem::path& home);

}  // namespace platform
