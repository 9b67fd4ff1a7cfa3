#pragma once

#include <cstdint>
#include <memory>

#include "platform/render/ViewRenderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class Window;

// Shows a window's view tree in an SDL2 window on the desktop and runs the
// main run loop: the mouse becomes touches (down, drag, up), the wheel
// scrolls the scroll view under the pointer, typed text (any script, as the
// input method composes it) and the backspace and return keys go to the
// first responder. The screen keeps its shape in a resized window (bars
// fill the rest). Draws when something happened or an animation runs.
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

    // Hands every event SDL has queued to the view tree; run() does this
    // each turn, a test after pushing events into SDL's queue.
    void pumpEvents();
    // SDL's id of the open window (0 when none), which its events carry.
    std::uint32_t windowId() const;
    bool isClosed() const { return quit_; }

    // Points of content one notch of the mouse wheel scrolls.
    static constexpr double kWheelStep = 40;

private:
    void handle(const SDL_Event& event);
    void present();
    // SDL hands mouse positions over in the renderer's logical size (the
    // screen's pixels, letterbox taken off); the view tree works in points.
    Point toPoints(int logicalX, int logicalY) const;
    // The wheel's position comes in window coordinates.
    Point windowToPoints(int x, int y) const;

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
