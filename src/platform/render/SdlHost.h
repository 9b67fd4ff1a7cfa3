#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/render/FrameCheck.h"
#include "platform/render/PartialFrames.h"
#include "platform/render/ViewRenderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
union SDL_Event;

namespace platform {

class View;
class Window;

// Shows a window's view tree in an SDL2 window on the desktop and runs the
// main run loop: the mouse becomes touches (down, drag, up), the wheel
// scrolls the scroll view under the pointer, typed text (any script, as the
// input method composes it), the backspace and return keys and the editing
// keys (arrows, Home/End, Delete, Ctrl+A/X/C/V, Shift+Insert with the
// desktop's clipboard) go to the first responder; Tab and Shift+Tab move
// the focus to the next and previous field. The screen keeps its shape in a resized window (bars
// fill the rest) and is drawn at the window's own scale, one picture pixel a window pixel. Draws when something happened or an animation runs, and
// nothing while minimised or unmapped.
class SdlHost {
public:
    explicit SdlHost(std::shared_ptr<Window> window);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Whether a display is there to open a window on.
    static bool displayAvailable();
    // Opens the SDL window, with the picture in icon (a PNG) as its icon when
    // given; false (and nothing opened) when SDL cannot. While it is open the
    // default action of the program's desktop notifications raises it.
    bool open(const char* title = "Zorvek", const std::filesystem::path& icon = {});
    bool hasIcon() const { return hasIcon_; }
    // Brings the window to the front, shown and not minimised.
    void raise();
    // Takes the window off the screen, minimised.
    void minimise();
    // Whether nothing of the window can be seen (minimised or unmapped):
    // it then draws nothing and runs no animation's frames.
    bool isUnseen() const { return unseen_; }
    // Runs the run loop and the window until the window is closed or stop().
    void run();
    // Runs them until done() holds, seconds of real time pass, the window is
    // closed or stop(); answers done(). A script steps the window this way.
    bool runUntil(const std::function<bool()>& done, double seconds);
    void stop() { quit_ = true; }
    // After stop(): lets run() run again.
    void resume() { quit_ = false; }

    // What drawing has cost so far: a frame is drawn only when the tree
    // looks different from the last one, and only the part that changed.
    struct FrameStats {
        long turns = 0;          // turns of the loop (each after a wait, an event or a frame)
        long looks = 0;          // times the tree was summarised for changes
        long advancedLooks = 0;  // of those, looks at the animating subtrees only
        long frames = 0;         // frames that repainted something
        long fullFrames = 0;     // of those, frames that repainted the whole surface
        double repaintedShare = 0;  // pixels repainted, in whole surfaces
        double repaintedPixels = 0;  // pixels repainted
        double copiedPixels = 0;     // picture pixels handed to the window
        double maxFrameMs = 0;      // slowest look-and-draw, real time
        double maxFrameCpuMs = 0;   // the same in the main thread's CPU time (a busy machine's waits left out)
        double totalFrameMs = 0;
        double totalFrameCpuMs = 0;  // all looks-and-draws in the main thread's CPU time
        long framesOver8Ms = 0;     // looks that took longer than 8 ms of real time
    };
    const FrameStats& frameStats() const { return stats_; }
    // The picture the window shows now (the last frame drawn).
    // Drawn at the window's own scale: one picture pixel for each of the
    // window's (device) pixels the screen takes, the letterbox left out.
    const ViewRenderer& renderer() const { return frames_->renderer(); }
    void resetFrameStats() { stats_ = {}; }
    // Compares every frame's picture with a whole render of the same tree
    // and reports where they differ (on when the environment asks for the
    // frame check). What it found so far: nullptr while off.
    void setFrameCheck(bool on);
    const FrameCheck* frameCheck() const { return frameCheck_.get(); }

    // Hands every event SDL has queued to the view tree; run() does this
    // each turn, a test after pushing events into SDL's queue.
    void pumpEvents();
    // SDL's id of the open window (0 when none), which its events carry.
    std::uint32_t windowId() const;
    bool isClosed() const { return quit_; }
    // The texture every frame travels through to the window. A test writes
    // into it what a device that lost its pixels would leave there.
    SDL_Texture* texture() const { return texture_; }

    // Points of content one notch of the mouse wheel scrolls.
    static constexpr double kWheelStep = 40;

private:
    // The hints SDL's video reads when it starts: how the program behaves
    // toward the screensaver and what it calls itself on the desktop.
    static void introduceToTheDesktop();
    // What run() and runUntil() do: until stopped or done() holds.
    void serve(const std::function<bool()>& done);
    void handle(const SDL_Event& event);
    void handleKey(View& focus, int sym, unsigned modifiers);
    // SDL hands mouse positions over in the renderer's logical size (the
    // screen's pixels, letterbox taken off); the view tree works in points.
    Point toPoints(int logicalX, int logicalY) const;
    // The wheel's position comes in window coordinates.
    Point windowToPoints(int x, int y) const;

    std::shared_ptr<Window> window_;
    std::unique_ptr<PartialFrames> frames_;
    std::unique_ptr<FrameCheck> frameCheck_;
    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // Looks at the tree; repaints and shows what changed since the last frame.
    // onlyTimePassed: nothing ran and no input came since the last frame.
    void drawFrame(bool onlyTimePassed);
    // Hands the surface (only damage of it when given and the texture kept
    // the rest) to SDL and shows it: only damage where the window's pixels
    // kept the last frame, else the whole picture.
    void show(const Rect* damage);
    // Makes the picture (and the texture it travels through) at the scale
    // the window's pixels give the screen, when that changed: a hairline is
    // then drawn on one whole window pixel and text at the size it shows,
    // rather than a fixed picture being averaged down or blown up to the
    // window, and a small window costs as few pixels to draw as it shows.
    // The next frame draws it whole. False when nothing changed.
    bool fitToWindow();
    // Makes the texture at the picture's size; false when SDL cannot.
    bool makeTexture();
    // The picture's pixels a partial copy takes for a damaged part: all of
    // it, out to whole pixels on every side, inside the picture.
    SDL_Rect copiedPart(const Rect& damage) const;
    // Notes what an event did to the window's or the texture's pixels.
    void noteWindowChange(const SDL_Event& event);
    // Sleeps up to ms; an event (when SDL can wait for one) or work posted
    // from another thread ends the sleep sooner.
    void waitForEvents(unsigned ms);

    struct Wake {
        std::mutex mutex;
        std::condition_variable signal;
        bool posted = false;
    };

    bool exposed_ = false;      // the window's pixels are new (resized, rescaled, uncovered): show it whole
    bool unseen_ = false;       // minimised or unmapped: no frames until it is back
    bool textureLost_ = false;  // the texture no longer holds the last frame: hand it all over
    bool textureGone_ = false;  // the device was reset with the texture: make it again
    bool keepsBackBuffer_ = false;  // the renderer draws into pixels that keep the last frame
    bool blockingWait_ = false;     // SDL can sleep until an event comes
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    FrameStats stats_;
    bool quit_ = false;
    bool dirty_ = true;
    bool hasIcon_ = false;
    bool mouseDown_ = false;
};

}  // namespace platform
