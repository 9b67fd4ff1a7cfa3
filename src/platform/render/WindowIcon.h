#pragma once

#include <filesystem>

struct SDL_Window;

namespace platform {

// Gives an SDL window the picture in a PNG file as its icon (what the
// desktop's title bar, task list and window switcher show). False, and the
// window left as it was, when the file cannot be read as a picture.
bool setWindowIcon(SDL_Window* window, const std::filesystem::path& png);

}  // namespace platform
