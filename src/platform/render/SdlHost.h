#pragma once

#include <memory>

#include "platform/render/ViewRenderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class Window;

// Shows a window's view tree in an SDL2 window on the desktop and runs the
// main run loop: the mouse becomes touches (down, drag, up), typed text and
// the backspace and return keys go to the first responder. Draws when
// something happened or an animation runs. Only for a machine with a
// display; tests never need it.
class SdlHost {
public:
    explicit SdlHost(std::shared_ptr<Window> window);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Whether a display is there to open a window on.
    static bool displayAvailable();
    // Opens the SDL window; false (and nothing opened) when SDL cannot.
    bool open(const char* title = "Zorvek");
    // Runs the run loop and the window until the window is closed or stop().
    void run();
    void stop() { quit_ = true; }

private:
    void handle(const SDL_Event& event);
    void present();
    Point toPoints(int x, int y) const;

    std::shared_ptr<Window> window_;
    ViewRenderer renderer_;
    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool quit_ = false;
    bool dirty_ = true;
    bool mouseDown_ = false;
};

}  // namespace platform
