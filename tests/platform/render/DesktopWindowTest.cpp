// The window as the desktop sees it: the program's icon, and brought forward
// by a notification's default action.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/services/DesktopNotifications.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "platform/render/SdlHost.h"

using namespace platform;

namespace {

using DesktopWindowTest = testsupport::PlatformTest;

TEST_F(DesktopWindowTest, TheWindowShowsTheProgramsIconAndANotificationsViewRaisesIt) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    const auto icon = Localization::shared().assetsDirectory() / "images" / "zorvek_icon@2x.png";
    {
        SdlHost host(window);
        ASSERT_TRUE(host.open("test", icon)) << SDL_GetError();
        EXPECT_TRUE(host.hasIcon());
        SDL_Window* shown = SDL_GetWindowFromID(host.windowId());
        SDL_HideWindow(shown);
        ASSERT_FALSE(SDL_GetWindowFlags(shown) & SDL_WINDOW_SHOWN);
        DesktopNotifications::performDefaultAction();
        EXPECT_TRUE(SDL_GetWindowFlags(shown) & SDL_WINDOW_SHOWN) << "brought forward";
    }
    DesktopNotifications::performDefaultAction();  // no window any more: nothing to do

    // A file that is no picture leaves the window without an icon, not without a window.
    ASSERT_TRUE(writeFileAtomically(dataRoot / "not.png", "not a picture"));
    SdlHost host(window);
    ASSERT_TRUE(host.open("test", dataRoot / "not.png"));
    EXPECT_FALSE(host.hasIcon());
}

}  // namespace
