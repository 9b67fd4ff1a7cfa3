// On a desktop the program lets the screen blank and lock, as a music player
// does, and where SDL names it to the desktop it names this application.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "FakeScreenSaver.h"
#include "PrivateXServer.h"
#include "support/KeepDescriptorsFromServers.h"
#include "platform/render/SdlHost.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/PrivateSessionBus.h"
#include "support/RealTimeBound.h"
#include "support/ScopedEnv.h"

using namespace platform;

namespace {

// Where a user would be: a window on an X display of its own with the
// screensaver services on the session bus. Says what the services were
// asked; empty when the display or bus could not be had.
std::string openTheWindowAndReport() {
    testsupport::PrivateXServer server;
    testsupport::PrivateSessionBus bus;
    if (!server.running() || !bus.running()) return "";
    rendertest::FakeScreenSaver screensaver(bus.address());
    if (!screensaver.ready()) return "";
    testsupport::ScopedEnv display("DISPLAY", server.display());
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    testsupport::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    auto arrives = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double>(testsupport::realTimeBound(testsupport::kWaitSeconds));
        while (!done() && std::chrono::steady_clock::now() < deadline) SDL_Delay(5);
        return done();
    };

    auto window = std::make_shared<platform::Window>();
    window->makeKeyAndVisible();
    SdlHost host(window);
    if (!host.open("test")) return std::string("no window: ") + SDL_GetError();
    // SDL nudges the screensaver from its event pump, at once the first time.
    for (int i = 0; i < 10; ++i) {
        SDL_WaitEventTimeout(nullptr, 20);
        host.pumpEvents();
    }
    std::string report = "calls while open: " + std::to_string(screensaver.calls().size());
    for (const auto& call : screensaver.calls()) report += " " + call.method;
    report += "; screensaver allowed: " + std::to_string(SDL_IsScreenSaverEnabled() ? 1 : 0);
    // Were anything to ask SDL to keep the screen on, the desktop would be
    // told who asks and why, and it would be taken back.
    //
    // SDL waits 300 ms for the answer to its Inhibit (the cookie to take it
    // back with); an answer later than that is dropped, and SDL then has
    // nothing to take back. On a loaded machine this test's screensaver may
    // answer later. A call that returned before SDL's wait ran out had its
    // answer; one that took longer may not have, and is asked again.
    constexpr auto kSdlAnswerWait = std::chrono::milliseconds(300);
    bool answered = false;
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
        const auto asked = screensaver.callsOf("Inhibit").size();
        const auto start = std::chrono::steady_clock::now();
        SDL_DisableScreenSaver();
        answered = std::chrono::steady_clock::now() - start < kSdlAnswerWait;
        arrives([&] { return screensaver.callsOf("Inhibit").size() > asked; });
        SDL_EnableScreenSaver();
    }
    const auto inhibits = screensaver.callsOf("Inhibit");
    if (!inhibits.empty()) {
        report += "; asked by:";
        for (const auto& text : inhibits.front().texts) report += " " + text + ";";
    }
    const bool takenBack = answered && arrives([&] { return !screensaver.callsOf("UnInhibit").empty(); });
    report += std::string(" taken back: ") + (takenBack ? "yes" : "no");
    return report;
}

}  // namespace

// SDL tries the session bus once per process and keeps what it found, so the
// window opens in a process of its own (gtest's re-run of this test).
TEST(ScreensaverTest, TheOpenWindowNeverKeepsTheScreensaverAwayAndNamesTheProgram) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb for an X display of the test's own";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testsupport::keepInheritedDescriptorsFromServers();
            const std::string report = openTheWindowAndReport();
            std::fprintf(stderr, "[%s]\n", report.c_str());
            std::fflush(stderr);
            std::_Exit(report.empty() ? 3 : 0);
        },
        testing::ExitedWithCode(0),
        "\\[calls while open: 0; screensaver allowed: 1; asked by: Zorvek; Playing music; "
        "taken back: yes\\]");
}
