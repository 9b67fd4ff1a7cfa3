// A tap on a window that does not have the focus counts: on a real X
// display, where the click that brings the window forward arrives right
// behind the focus.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>

#include "PrivateXServer.h"
#include "platform/render/SdlHost.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/ScopedEnv.h"

// Last: Xlib's macros (None, Status, True) would reach the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace platform;

namespace {

// Another desktop program: an X connection of its own with a window that
// takes the input focus, and a pointer moved and clicked as a user does.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}
    ~OtherClient() {
        if (x_) XCloseDisplay(x_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return x_ != nullptr; }
    bool hasTest() const {
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(x_, &event, &error, &major, &minor);
    }

    // A window of this program, shown beside the other, takes the focus.
    void takeFocus() {
        ::Window own = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 500, 0, 100, 100, 0, 0, 0);
        XMapWindow(x_, own);
        XSync(x_, False);
        XSetInputFocus(x_, own, RevertToParent, CurrentTime);
        XSync(x_, False);
    }
    void movePointer(::Window window, int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(x_, window, DefaultRootWindow(x_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(x_, DefaultScreen(x_), rootX, rootY, CurrentTime);
        XSync(x_, False);
    }
    // A click-to-focus window manager hands the clicked window the focus
    // and then lets the press through: the window sees the focus arrive
    // and the click right behind it.
    void focusingClick(::Window window) {
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XSync(x_, False);
    }

private:
    Display* x_;
};

::Window xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

class FocusClickTest : public testsupport::PlatformTest {
protected:
    // Handles SDL's events as they arrive until done holds or the bound has
    // passed.
    bool handleUntil(SdlHost& host, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double>(testsupport::realTimeBound(testsupport::kWaitSeconds));
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            SDL_WaitEventTimeout(nullptr, 50);
            host.pumpEvents();
        }
        return true;
    }
};

}  // namespace

TEST_F(FocusClickTest, TheClickThatFocusesTheWindowStillTapsTheButtonUnderThePointer) {
    testsupport::PrivateXServer server;
    if (!server.running()) GTEST_SKIP() << "no X server of the test's own (Xvfb) could be started";
    testsupport::ScopedEnv display("DISPLAY", server.display());
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    OtherClient other(server.display());
    ASSERT_TRUE(other.connected());
    if (!other.hasTest()) GTEST_SKIP() << "the X server has no XTEST extension to click with";

    auto window = std::make_shared<platform::Window>();
    int taps = 0;
    auto button = std::make_shared<Button>(Rect(20, 410, 100, 40));
    button->addAction(ControlEvent::TouchUpInside, [&taps](const auto&) { ++taps; });
    window->addSubview(button);
    window->makeKeyAndVisible();
    SdlHost host(window);
    ASSERT_TRUE(host.open("test")) << SDL_GetError();
    SDL_Window* sdlWindow = SDL_GetWindowFromID(host.windowId());
    const ::Window xWindow = xWindowOf(sdlWindow);
    ASSERT_NE(xWindow, 0u) << "not an X11 window: " << SDL_GetCurrentVideoDriver();

    other.takeFocus();
    other.movePointer(xWindow, 70, 430);
    ASSERT_TRUE(handleUntil(host, [&] {
        return SDL_GetMouseFocus() == sdlWindow && !(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_INPUT_FOCUS);
    })) << "the pointer over the window, the focus elsewhere";

    other.focusingClick(xWindow);
    EXPECT_TRUE(handleUntil(host, [&] { return taps == 1; })) << "the focusing click was dropped";
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_INPUT_FOCUS);
}
