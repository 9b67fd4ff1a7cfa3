/*
 * Carries out the library's shared more-menu entries for one screen. perform() pushes the artist
 * page, similar songs or a music-video screen on that screen's navigation controller, or shows the
 * share pop-up it keeps; without a navigation controller nothing is pushed. The static helpers
 * check for a signed-in user before opening the hall's composer, post a localised notice to the
 * main queue, and read the player's repeat mode.
 */
#include "library/SongMenuActions.h"

#include "common/HttpUtils.h"
#include "common/VLMoreMenu.h"
#include "library/LibraryServices.h"
#include "library/MVListViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "player/VelmoPlayer.h"
#include "services/AppServices.h"

bool SongMenuActions::perform(unsigned type, const MenuSong& song, platform::ViewController& screen,
                              std::weak_ptr<VLShareMenuDelegate> delegate) {
    auto& services = LibraryServices::shared();
    auto push = [&screen](const std::shared_ptr<platform::ViewController>& page) {
        if (auto nav = screen.navigationController()) nav->pushViewController(page, true);
    };
    switch (type) {
    case VLMoreMenu::kShare: {
        auto host = screen.view();
        // The pop-up is made once, sized to that screen's bounds, and its delegate is set only
        // then; later shares reuse it and only bring it to the front.
        if (!shareMenu_) {
            shareMenu_ = platform::construct<VLShareMenu>(host->bounds());
            shareMenu_->setDelegate(std::move(delegate));
            host->addSubview(shareMenu_);
        }
        host->bringSubviewToFront(shareMenu_);
        shareMenu_->showWithMD5(song.md5sum, song.title, song.artist);
        return true;
    }
    case VLMoreMenu::kArtist:
        // A missing artist or md5sum is passed as empty text.
        push(services.artistPage(song.artist.value_or(""), song.md5sum.value_or("")));
        return true;
    case VLMoreMenu::kSimilar:
        push(services.similarSongs(song.md5sum.value_or("")));
        return true;
    case VLMoreMenu::kMusicVideo: {
        auto videos = std::make_shared<MVListViewController>();
        // This screen is pushed on the caller's navigation controller, not through goToMVList's
        // root push, and artist and title are handed over as optionals.
        videos->setArtist(song.artist);
        videos->setName(song.title);
        push(videos);
        return true;
    }
    default:
        return false;
    }
}

void SongMenuActions::shareToZorvek(platform::ViewController& screen, const std::optional<MenuSong>& song) {
    auto& services = AppServices::shared();
    if (!services.currentUser()) {
        services.goToLogin(screen.shared_from_this());
        return;
    }
    if (!song) return;
    if (auto nav = screen.navigationController())
        nav->pushViewController(services.shareComposer(song->md5sum.value_or(""), song->title.value_or(""),
                                                       song->artist.value_or("")),
                                true);
}

void SongMenuActions::announceLater(std::weak_ptr<platform::ViewController> screen, std::string key) {
    platform::DispatchQueue::main()->async([screen = std::move(screen), key = std::move(key)] {
        auto shown = screen.lock();
        // By the time the block runs, the screen may be gone or its view unloaded; then nothing is
        // shown.
        if (shown && shown->isViewLoaded())
            HttpUtils::ShowAlertWithText(platform::Localization::shared().string(key), shown->view());
    });
}

int SongMenuActions::currentRepeatMode() {
    auto player = AppServices::shared().player();
    return player ? static_cast<int>(player->repeatMode()) : 0;
}
