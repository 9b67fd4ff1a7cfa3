#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/render/SdlHost.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"

namespace testsupport {

// A real SDL window on SDL's dummy video driver (no display needed) showing
// a view tree, and a user's mouse and keyboard made of SDL events in window
// coordinates, pushed into SDL's own queue: they take the road a desktop's
// events take, through the renderer's mapping to the drawn screen.
class WindowEvents {
public:
    explicit WindowEvents(std::shared_ptr<platform::Window> window) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        host_ = std::make_unique<platform::SdlHost>(std::move(window));
        open_ = host_->open("test");
    }

    bool isOpen() const { return open_; }
    platform::SdlHost& host() { return *host_; }
    SDL_Window* sdlWindow() const { return SDL_GetWindowFromID(host_->windowId()); }

    // The window's size in its own coordinates (at first the screen's points).
    void resize(int width, int height) {
        SDL_SetWindowSize(sdlWindow(), width, height);
        host_->pumpEvents();
    }

    void press(double x, double y) { button(SDL_MOUSEBUTTONDOWN, x, y); }
    void move(double x, double y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = host_->windowId();
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = int(x);
        e.motion.y = int(y);
        push(e);
    }
    void release(double x, double y) { button(SDL_MOUSEBUTTONUP, x, y); }
    void click(double x, double y) {
        press(x, y);
        release(x, y);
        host_->pumpEvents();
    }
    // Presses, moves in steps and (unless told to hold) lets go at the end.
    void drag(double fromX, double fromY, double toX, double toY, bool letGo = true, int steps = 10) {
        press(fromX, fromY);
        for (int i = 1; i <= steps; ++i)
            move(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        if (letGo) release(toX, toY);
        host_->pumpEvents();
    }
    // Notches of the wheel with the pointer at (x, y): positive turns it
    // away from the user.
    void wheel(double x, double y, double notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = host_->windowId();
        e.wheel.y = int(notches);
        e.wheel.preciseY = float(notches);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = int(x);
        e.wheel.mouseY = int(y);
        push(e);
        host_->pumpEvents();
    }
    // Text as an input method hands it over (one event per piece).
    void text(const std::string& utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = host_->windowId();
        std::strncpy(e.text.text, utf8.c_str(), sizeof e.text.text - 1);
        push(e);
        host_->pumpEvents();
    }
    // A key with the modifiers held (KMOD_CTRL, KMOD_SHIFT).
    void key(SDL_Keycode sym, int modifiers = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = host_->windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = std::uint16_t(modifiers);
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        push(e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        push(e);
        host_->pumpEvents();
    }

private:
    void button(std::uint32_t type, double x, double y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = host_->windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(x);
        e.button.y = int(y);
        push(e);
    }
    static void push(SDL_Event& e) { SDL_PushEvent(&e); }

    std::unique_ptr<platform::SdlHost> host_;
    bool open_ = false;
};

}  // namespace testsupport
