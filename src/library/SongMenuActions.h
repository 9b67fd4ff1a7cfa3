#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "share/VLShareMenu.h"
#include "share/VLShareMenuDelegate.h"

// The song a list's more menu was opened for, as the menu's entries need it.
struct MenuSong {
    std::optional<std::string> md5sum;
    std::optional<std::string> title;
    std::optional<std::string> artist;
};

// The more-menu entries every song list of the library runs the same way:
// share (through the screen's own share pop-up, made on first use), the
// artist's page, similar songs and music videos; with what a share's outcome
// and the hall's share entry do. Each list keeps one and handles the entries
// that are its own (downloading) itself.
class SongMenuActions {
public:
    // Runs entry `type` of the more menu for song over screen, the share
    // pop-up answering to delegate; false when the entry is not one of these.
    bool perform(unsigned type, const MenuSong& song, platform::ViewController& screen,
                 std::weak_ptr<VLShareMenuDelegate> delegate);

    // The share pop-up, once a share has made it.
    const std::shared_ptr<VLShareMenu>& shareMenu() const { return shareMenu_; }

    // Opens the hall's composer for song; with nobody signed in, the login
    // instead (whether or not there is a song).
    static void shareToZorvek(platform::ViewController& screen, const std::optional<MenuSong>& song);

    // Shows the localised text `key` over screen on the main queue's next
    // turn, as the share pop-up reports from inside its own flow.
    static void announceLater(std::weak_ptr<platform::ViewController> screen, std::string key);

    // The player's repeat mode as the more menu shows it (0 without a player).
    static int currentRepeatMode();

private:
    std::shared_ptr<VLShareMenu> shareMenu_;
};
