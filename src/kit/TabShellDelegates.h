#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

// What the tab screens may ask of the tab shell, and what the shell asks of
// the home screen. Tab screens hold the shell weakly through these.

// The home screen: a touch on the home tab while it is shown.
class TabSearchDelegate {
public:
    virtual ~TabSearchDelegate() = default;
    virtual void didSearchButtonClicked() = 0;
};

// Hiding and showing the tab bar; completion runs when the change has ended.
class TabBarHiding {
public:
    virtual ~TabBarHiding() = default;
    virtual void hiddenTabBar(bool hidden, std::function<void()> completion) = 0;
};

// The home screen hides the tab bar while it listens.
class MainViewDelegate : public virtual TabBarHiding {};

// The message centre hides the tab bar while it edits.
class MsgCenterViewDelegate : public virtual TabBarHiding {};

// The hall asks the shell for the one shared share menu.
class VLHallDelegate {
public:
    virtual ~VLHallDelegate() = default;
    virtual void showHallShareMenu(const std::string& md5sum, const std::string& title, const std::string& artist,
                                   std::weak_ptr<platform::Object> delegate) = 0;
};
