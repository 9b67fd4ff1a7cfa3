/*
 * Closes a screen by popping its navigation stack when that stack holds at least two screens;
 * otherwise it dismisses the screen, animated either way.
 */
#include "common/ScreenClosing.h"

#include "platform/ui/NavigationController.h"

void popOrDismiss(platform::ViewController& screen) {
    auto nav = screen.navigationController();
    // The pop removes the navigation controller's top screen.
    if (nav && nav->viewControllers().size() >= 2)
        nav->popViewController(true);
    else
        screen.dismissViewController(true);
}
