#include "platform/render/SdlHost.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/foundation/LongMainThreadWait.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/FrameCheck.h"
#include "platform/render/WindowIcon.h"
#include "platform/services/DesktopNotifications.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/FieldFocus.h"
#include "platform/ui/ViewAnimations.h"
#include "platform/ui/WheelScroll.h"
#include "platform/ui/Window.h"

namespace platform {

SdlHost::SdlHost(std::shared_ptr<Window> window)
    : window_(std::move(window)),
      frames_(std::make_unique<PartialFrames>(window_ ? window_->bounds().size : Size{320, 568}, 2)) {
    if (FrameCheck::requested()) setFrameCheck(true);
}

void SdlHost::setFrameCheck(bool on) {
    if (!on) frameCheck_.reset();
    else if (!frameCheck_) frameCheck_ = std::make_unique<FrameCheck>();
}

SdlHost::~SdlHost() {
    if (sdlWindow_) {
        Pasteboard::general().setSystemWriter(nullptr);
        DesktopNotifications::setDefaultActionHandler(nullptr);
    }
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

void SdlHost::introduceToTheDesktop() {
    // A music player lets the screen blank and lock: SDL would otherwise keep
    // the screensaver away for as long as its video runs, and nudge it every
    // half minute. A user or script that asks SDL otherwise through the
    // environment still wins.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Where SDL names the program to the desktop (an inhibition asked for
    // later, the sound server), it is this application, not SDL's
    // placeholder "My SDL application" / "Playing a game".
    const std::string name = DesktopNotifications::applicationName();
    SDL_SetHint(SDL_HINT_APP_NAME, name.c_str());
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Playing music");
    // The window's class, which the desktop matches to the program's entry,
    // is SDL's own: the program's file name, "zorvek". It is not set through
    // the environment here: other threads (Pango's font set-up) read the
    // environment while the window opens, and changing it under them crashes.
}

bool SdlHost::open(const char* title, const std::filesystem::path& icon) {
    if (!window_) return false;
    introduceToTheDesktop();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Every tap counts, as on a phone: the click that focuses the window too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    Size points = renderer().points();
    sdlWindow_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(points.width),
                                  int(points.height), SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    // Cairo draws every pixel on the processor; all a GL renderer would add
    // is scaling the picture and showing it, and where GL is itself drawn in
    // software (a virtual or remote display, no graphics driver) that costs
    // several times the drawing. SDL's software renderer copies only what
    // changed into the window. SDL_RENDER_DRIVER in the environment still
    // picks another. Its window pixels go to the display directly: SDL
    // would otherwise show them through a GL texture too.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdlWindow_) sdlRenderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
    if (sdlWindow_ && !sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(sdlWindow_, -1, 0);
    if (sdlRenderer_) fitToWindow();
    if (!texture_) {
        if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
        if (sdlWindow_) SDL_DestroyWindow(sdlWindow_);
        sdlRenderer_ = nullptr;
        sdlWindow_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_RendererInfo info{};
    keepsBackBuffer_ = SDL_GetRendererInfo(sdlRenderer_, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    blockingWait_ = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
    SDL_StartTextInput();
    // Copied texts reach the desktop's clipboard while the window is open.
    Pasteboard::general().setSystemWriter([](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    if (!icon.empty()) hasIcon_ = setWindowIcon(sdlWindow_, icon);
    // The handler runs on the main run loop, where this host lives and dies.
    DesktopNotifications::setDefaultActionHandler([this] { raise(); });
    return true;
}

void SdlHost::minimise() {
    if (!sdlWindow_) return;
    SDL_MinimizeWindow(sdlWindow_);
    // A desktop without a window manager leaves the request unanswered:
    // the window is then taken off the screen as a manager would. Only a
    // driver script asks, so a short wait for the answer costs no user.
    for (int i = 0; i < 20 && !(SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_MINIMIZED); ++i) {
        SDL_Delay(10);
        SDL_PumpEvents();
    }
    if (!(SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_MINIMIZED)) SDL_HideWindow(sdlWindow_);
}

void SdlHost::raise() {
    if (!sdlWindow_) return;
    SDL_ShowWindow(sdlWindow_);
    if (SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(sdlWindow_);
    SDL_RaiseWindow(sdlWindow_);
    dirty_ = true;
}

Point SdlHost::toPoints(int logicalX, int logicalY) const {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(sdlRenderer_, &w, &h);
    Size points = renderer().points();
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
    while (SDL_PollEvent(&e)) {
        noteWindowChange(e);
        if (e.type != SDL_USEREVENT) handle(e);
    }
}

void SdlHost::noteWindowChange(const SDL_Event& e) {
    // A resized, rescaled, moved or uncovered window may have new pixels of
    // its own (black until drawn), whatever the tree did meanwhile.
    if (e.type == SDL_WINDOWEVENT) {
        exposed_ = true;
        switch (e.window.event) {
            // Nothing of a minimised or unmapped window can be seen: it
            // draws nothing until it is back, then all of it at once.
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN: unseen_ = true; break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED: unseen_ = false; break;
            default: break;
        }
    }
    // The texture's pixels, or the texture itself, went with the device.
    if (e.type == SDL_RENDER_TARGETS_RESET) exposed_ = textureLost_ = true;
    if (e.type == SDL_RENDER_DEVICE_RESET) exposed_ = textureGone_ = true;
}

void SdlHost::handle(const SDL_Event& e) {
    // Every input (keys, typed text and the wheel as well as touches) is
    // handled in the loop's turn: what its handler waits for holds the
    // window until the turn ends.
    LongMainThreadWait::InTurn turn;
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
            // Tab goes from field to field whether or not one has the focus.
            if (e.key.keysym.sym == SDLK_TAB) moveFocusToNextField(*window_, (e.key.keysym.mod & KMOD_SHIFT) != 0);
            else if (auto focus = window_->firstResponder()) handleKey(*focus, e.key.keysym.sym, e.key.keysym.mod);
            break;
        default: break;
    }
}

void SdlHost::handleKey(View& focus, int sym, unsigned modifiers) {
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool control = (modifiers & KMOD_CTRL) != 0;
    auto copy = [&focus](bool cut) {
        // The pasteboard hands the text on to the desktop's clipboard.
        if (auto text = focus.copySelection(cut)) Pasteboard::general().setString(*text);
    };
    auto paste = [&focus] {
        std::optional<std::string> text;
        if (SDL_HasClipboardText()) {
            if (char* clip = SDL_GetClipboardText()) {
                text = std::string(clip);
                SDL_free(clip);
            }
        }
        if (!text || text->empty()) text = Pasteboard::general().string();
        if (text && !text->empty()) focus.paste(*text);
    };
    switch (sym) {
        case SDLK_BACKSPACE: focus.deleteBackward(); return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: focus.insertText("\n"); return;
        case SDLK_LEFT: focus.performEditCommand(shift ? EditCommand::SelectLeft : EditCommand::MoveLeft); return;
        case SDLK_RIGHT: focus.performEditCommand(shift ? EditCommand::SelectRight : EditCommand::MoveRight); return;
        case SDLK_HOME:
            focus.performEditCommand(shift ? EditCommand::SelectToLineStart : EditCommand::MoveToLineStart);
            return;
        case SDLK_END: focus.performEditCommand(shift ? EditCommand::SelectToLineEnd : EditCommand::MoveToLineEnd); return;
        case SDLK_DELETE:
            if (shift) copy(true);
            else focus.performEditCommand(EditCommand::DeleteForward);
            return;
        case SDLK_INSERT:
            if (shift) paste();
            else if (control) copy(false);
            return;
        default: break;
    }
    if (!control) return;
    switch (sym) {
        case SDLK_a: focus.performEditCommand(EditCommand::SelectAll); return;
        case SDLK_x: copy(true); return;
        case SDLK_c: copy(false); return;
        case SDLK_v: paste(); return;
        default: return;
    }
}

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

void SdlHost::drawFrame(bool onlyTimePassed) {
    // The frame and its check see the animations at one instant.
    FrameInstant instant;
    auto started = std::chrono::steady_clock::now();
    const double cpuStarted = threadCpuMs();
    ++stats_.looks;
    // A resized or rescaled window may take the screen at another scale.
    if (exposed_) fitToWindow();
    const Rect surface(0, 0, renderer().pixelWidth(), renderer().pixelHeight());
    const PartialFrames::Frame frame = frames_->draw(*window_, onlyTimePassed);
    if (frame.advanced) ++stats_.advancedLooks;
    if (frame.first) {
        ++stats_.frames;
        ++stats_.fullFrames;
        stats_.repaintedShare += 1;
        stats_.repaintedPixels += surface.width() * surface.height();
        textureLost_ = true;  // all of it is new
        show(nullptr);
    } else if (!frame.damage.isEmpty()) {
        ++stats_.frames;
        if (frame.damage == surface) ++stats_.fullFrames;
        stats_.repaintedShare += frame.damage.width() * frame.damage.height() / (surface.width() * surface.height());
        stats_.repaintedPixels += frame.damage.width() * frame.damage.height();
        show(&frame.damage);
    } else if (exposed_) {
        show(nullptr);
    }
    exposed_ = false;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    stats_.maxFrameMs = std::max(stats_.maxFrameMs, ms);
    const double cpuMs = threadCpuMs() - cpuStarted;
    stats_.maxFrameCpuMs = std::max(stats_.maxFrameCpuMs, cpuMs);
    stats_.totalFrameCpuMs += cpuMs;
    stats_.totalFrameMs += ms;
    if (ms > 8) ++stats_.framesOver8Ms;
    // The check's whole render is no part of the frame's cost.
    if (frameCheck_) frameCheck_->check(*window_, renderer(), stats_.looks);
}

void SdlHost::show(const Rect* damage) {
    if (textureGone_) {
        // Made again at the size the renderer's logical size expects; tried
        // again at the next frame when the device is not back yet.
        if (!makeTexture()) return;
        textureGone_ = false;
        textureLost_ = true;
    }
    cairo_surface_t* s = renderer().surface();
    const int stride = cairo_image_surface_get_stride(s);
    if (textureLost_) {
        SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(s), stride);
        textureLost_ = false;
    } else if (damage) {
        // Only the repainted rows and columns travel to the texture.
        SDL_Rect r{int(damage->minX()), int(damage->minY()), int(damage->width()), int(damage->height())};
        SDL_UpdateTexture(texture_, &r, cairo_image_surface_get_data(s) + std::ptrdiff_t(r.y) * stride + r.x * 4,
                          stride);
    }
    if (damage && keepsBackBuffer_ && !exposed_) {
        // The software renderer draws into the window's own pixels, which
        // keep the last frame unless the window was resized or uncovered
        // since: then only the changed part is copied, pixel for pixel.
        const SDL_Rect r = copiedPart(*damage);
        stats_.copiedPixels += double(r.w) * r.h;
        SDL_RenderCopy(sdlRenderer_, texture_, &r, &r);
        SDL_RenderPresent(sdlRenderer_);
        return;
    }
    SDL_RenderClear(sdlRenderer_);
    stats_.copiedPixels += double(renderer().pixelWidth()) * renderer().pixelHeight();
    SDL_RenderCopy(sdlRenderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(sdlRenderer_);
}

bool SdlHost::fitToWindow() {
    int outputWidth = 0, outputHeight = 0;
    if (!sdlRenderer_ || SDL_GetRendererOutputSize(sdlRenderer_, &outputWidth, &outputHeight) != 0) return false;
    const Size points = renderer().points();
    // The letterbox keeps the screen's shape: one scale for both ways, the
    // one that fills the window's narrower way.
    const double scale = std::min(outputWidth / points.width, outputHeight / points.height);
    if (!(std::lround(points.width * scale) >= 1 && std::lround(points.height * scale) >= 1)) return false;
    if (texture_ && scale == renderer().scale()) return false;
    frames_ = std::make_unique<PartialFrames>(points, scale);
    // The renderer's logical size is then the picture's own: SDL shows it
    // centred at one window pixel a picture pixel (the other way is the
    // window's, or less by the bars), and hands mouse positions over in it.
    SDL_RenderSetLogicalSize(sdlRenderer_, renderer().pixelWidth(), renderer().pixelHeight());
    textureLost_ = true;
    // A texture SDL cannot make now is tried again at the next frame.
    if (!makeTexture()) textureGone_ = true;
    return true;
}

bool SdlHost::makeTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 renderer().pixelWidth(), renderer().pixelHeight());
    // The picture is opaque: copied as it is, not blended over the window.
    if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    return texture_ != nullptr;
}

SDL_Rect SdlHost::copiedPart(const Rect& damage) const {
    const int x0 = std::max(0, int(std::floor(damage.minX()))), y0 = std::max(0, int(std::floor(damage.minY())));
    const int x1 = std::min(renderer().pixelWidth(), int(std::ceil(damage.maxX())));
    const int y1 = std::min(renderer().pixelHeight(), int(std::ceil(damage.maxY())));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void SdlHost::waitForEvents(unsigned ms) {
    if (ms == 0) return;
    if (blockingWait_) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, int(ms)) == 1) {
            noteWindowChange(e);
            handle(e);
        }
        return;
    }
    // Without a display connection to wait on, SDL's wait polls every
    // millisecond: sleep instead, until the time is up or work is posted.
    std::unique_lock lock(wake_->mutex);
    wake_->signal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return wake_->posted; });
    wake_->posted = false;
}

void SdlHost::run() { serve({}); }

bool SdlHost::runUntil(const std::function<bool()>& done, double seconds) {
    auto& runLoop = RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                    std::chrono::duration<double>(seconds));
    // A timer at the deadline wakes the loop's sleep in time.
    auto wake = runLoop.addTimer(runLoop.now() + platform::seconds(seconds), {}, [] {});
    serve([&] { return done() || std::chrono::steady_clock::now() >= deadline; });
    runLoop.cancelTimer(wake);
    return done();
}

void SdlHost::serve(const std::function<bool()>& done) {
    if (!sdlWindow_) return;
    using Clock = std::chrono::steady_clock;
    // A frame at most every 16 ms, every 33 ms while only ambient animations
    // run. A resting tree is looked at now and then anyway, for anything
    // that changes it without an event, a task or an animation.
    constexpr auto kFrameInterval = std::chrono::milliseconds(16);
    constexpr auto kAmbientFrameInterval = std::chrono::milliseconds(33);
    constexpr auto kRestingLook = std::chrono::milliseconds(1000);
    // Frames between two turns that did nothing look only at what animates;
    // the whole tree is still looked at now and then, as a resting tree is.
    constexpr auto kWholeLook = kRestingLook;
    auto& loop = RunLoop::main();
    // Work posted from other threads (answers, decoded audio) wakes the wait.
    std::weak_ptr<Wake> weakWake = wake_;
    loop.setWakeHandler([weakWake] {
        if (auto wake = weakWake.lock()) {
            {
                std::lock_guard guard(wake->mutex);
                wake->posted = true;
            }
            wake->signal.notify_all();
        }
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    });
    auto lastFrame = Clock::now() - std::chrono::seconds(1);
    // The tree may have been changed before this call (a script's step, a
    // test): the first frame looks at all of it.
    auto lastWholeLook = lastFrame - kWholeLook;
    // The tree's animations change only through work the loop runs and
    // input; a turn that did neither keeps the pace found after the last
    // frame rather than walking the whole tree again. An animation that ran
    // out meanwhile costs at most one look, which finds it gone.
    AnimationPace pace = AnimationPace::None;
    bool paceStale = true;
    while (!quit_ && !(done && done())) {
        ++stats_.turns;
        pumpEvents();
        const bool ranWork = loop.runOnce();
        if (ranWork) dirty_ = true;
        auto now = Clock::now();
        if (unseen_) {
            // No frame and no animation's frames while nothing can be seen;
            // the loop's work and timers still run. The window's return
            // (exposed_) brings a whole look and the whole picture.
            paceStale = true;
            auto until = now + kRestingLook;
            if (auto timer = loop.nextTimerFireTime()) until = std::min(until, now + (*timer - loop.now()));
            // What the work did may be all a caller waited for.
            if (ranWork || loop.hasPendingTasks()) continue;
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            waitForEvents(unsigned(std::clamp<long long>(ms, 1, 1000)));
            continue;
        }
        if (paceStale || dirty_ || exposed_) pace = animationPace(*window_);
        paceStale = false;
        bool look = dirty_ || exposed_ || pace != AnimationPace::None || now - lastFrame >= kRestingLook;
        auto interval = !dirty_ && !exposed_ && pace == AnimationPace::Ambient ? kAmbientFrameInterval
                                                                               : kFrameInterval;
        if (look && now - lastFrame >= interval) {
            const bool onlyTimePassed = !dirty_ && !exposed_ && now - lastWholeLook < kWholeLook;
            if (!onlyTimePassed) lastWholeLook = now;
            dirty_ = false;
            drawFrame(onlyTimePassed);
            lastFrame = now;
            paceStale = !frames_->summary().canAdvance();
            if (!paceStale) {
                // The tree is as the frame's summary found it: only the
                // views it noted animate, so only they are asked.
                pace = AnimationPace::None;
                frames_->summary().forEachAnimated([&pace](const View& view) {
                    pace = std::max(pace, animationPace(view));
                });
            }
            // Work or input that came while drawing is served at once;
            // otherwise the loop sleeps straight away rather than spending a
            // turn (a poll of the display connection) to find nothing to do.
            if (dirty_ || exposed_ || loop.hasPendingTasks()) continue;
        }
        // Asleep until the next frame, the next timer or the next resting
        // look, whichever comes first; input and posted work wake it sooner.
        // Rounded up: a wake a fraction early would find the frame not due
        // yet and cost a turn for nothing.
        auto until = lastFrame + (look ? interval : kRestingLook);
        if (auto timer = loop.nextTimerFireTime()) until = std::min(until, now + (*timer - loop.now()));
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        waitForEvents(unsigned(std::clamp<long long>(ms, 1, 1000)));
    }
    loop.setWakeHandler(nullptr);
}

}  // namespace platform
