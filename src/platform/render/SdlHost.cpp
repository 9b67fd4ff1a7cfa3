#include "platform/render/SdlHost.h"

#include <SDL.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/RunLoop.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/WheelScroll.h"
#include "platform/ui/Window.h"

namespace platform {

SdlHost::SdlHost(std::shared_ptr<Window> window)
    : window_(std::move(window)), renderer_(window_ ? window_->bounds().size : Size{320, 568}, 2) {}

SdlHost::~SdlHost() {
    if (sdlWindow_) Pasteboard::general().setSystemWriter(nullptr);
    if (texture_) SDL_DestroyTexture(texture_);
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (sdlWindow_) {
        SDL_DestroyWindow(sdlWindow_);
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool SdlHost::displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool SdlHost::open(const char* title) {
    if (!window_) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    Size points = renderer_.points();
    sdlWindow_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(points.width),
                                  int(points.height), SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (sdlWindow_) sdlRenderer_ = SDL_CreateRenderer(sdlWindow_, -1, 0);
    if (sdlRenderer_)
        texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     renderer_.pixelWidth(), renderer_.pixelHeight());
    if (!texture_) {
        if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
        if (sdlWindow_) SDL_DestroyWindow(sdlWindow_);
        sdlRenderer_ = nullptr;
        sdlWindow_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_RenderSetLogicalSize(sdlRenderer_, renderer_.pixelWidth(), renderer_.pixelHeight());
    SDL_StartTextInput();
    // Copied texts reach the desktop's clipboard while the window is open.
    Pasteboard::general().setSystemWriter([](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    return true;
}

Point SdlHost::toPoints(int logicalX, int logicalY) const {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(sdlRenderer_, &w, &h);
    Size points = renderer_.points();
    return {w > 0 ? logicalX * points.width / w : logicalX, h > 0 ? logicalY * points.height / h : logicalY};
}

Point SdlHost::windowToPoints(int x, int y) const {
    float logicalX = 0, logicalY = 0;
    SDL_RenderWindowToLogical(sdlRenderer_, x, y, &logicalX, &logicalY);
    return toPoints(int(std::lround(logicalX)), int(std::lround(logicalY)));
}

std::uint32_t SdlHost::windowId() const { return sdlWindow_ ? SDL_GetWindowID(sdlWindow_) : 0; }

void SdlHost::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void SdlHost::handle(const SDL_Event& e) {
    dirty_ = true;
    switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                window_->touchDown(toPoints(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) window_->touchMove(toPoints(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                window_->touchUp(toPoints(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEWHEEL: {
            // Turning the wheel away from the user moves towards the content's
            // start, as a finger pulling the content down would.
            double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            Point delta{e.wheel.preciseX * flip * kWheelStep, -e.wheel.preciseY * flip * kWheelStep};
            if (!mouseDown_) scrollByWheel(*window_, windowToPoints(e.wheel.mouseX, e.wheel.mouseY), delta);
            break;
        }
        case SDL_TEXTINPUT:
            if (auto focus = window_->firstResponder()) focus->insertText(e.text.text);
            break;
        case SDL_KEYDOWN:
            if (auto focus = window_->firstResponder()) {
                if (e.key.keysym.sym == SDLK_BACKSPACE) focus->deleteBackward();
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) focus->insertText("\n");
            }
            break;
        default: break;
    }
}

void SdlHost::present() {
    renderer_.render(*window_);
    cairo_surface_t* s = renderer_.surface();
    SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
    SDL_RenderClear(sdlRenderer_);
    SDL_RenderCopy(sdlRenderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(sdlRenderer_);
    dirty_ = false;
}

void SdlHost::run() {
    if (!sdlWindow_) return;
    auto& loop = RunLoop::main();
    auto lastDraw = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (!quit_) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        if (loop.runOnce()) dirty_ = true;
        auto now = std::chrono::steady_clock::now();
        bool frameDue = now - lastDraw >= std::chrono::milliseconds(16);
        // Timers change the screen without telling anyone: redraw now and then anyway.
        bool idleDue = now - lastDraw >= std::chrono::milliseconds(250);
        if (frameDue && (dirty_ || treeIsAnimating(*window_) || idleDue)) {
            present();
            lastDraw = now;
        } else {
            SDL_Delay(2);
        }
    }
}

}  // namespace platform
