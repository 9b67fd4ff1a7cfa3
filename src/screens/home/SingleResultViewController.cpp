/*
 * Opens and runs the song screen for one track out of a list. The static openers build a screen
 * with its track, list and flags, wrap it in its own navigation controller with the bar hidden,
 * and present it modally; installInto hands three of these openers to the shell. loadView picks
 * the layout once, from the current language, and builds the bar after the content so the bar lies
 * on top. viewDidLoad then fills in the track and subscribes to download, play-state and favourite
 * notifications through weak references. Each appearance binds the shared player and the download
 * manager to this screen; leaving drops the download binding and, in the international layout,
 * stops and clears the player.
 */
#include "screens/home/SingleResultViewController.h"

#include <algorithm>
#include <cmath>

#include "common/AnalyticsUtils.h"
#include "common/ScreenClosing.h"
#include "common/ShareUtils.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Painter.h"
#include "player/VelmoPlayer.h"
#include "services/AppServices.h"
#include "services/FavoriteListPull.h"
#include "services/UserInfoNotification.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/ShellServices.h"
#include "services/VelmoDownloadManager.h"
#include "storage/SocialDatabase.h"

namespace {

// Named image at the requested size, 40 by 40 when no size is given.
std::shared_ptr<platform::Image> image(const std::string& name, platform::Size size = {40, 40}) {
    return platform::Image::named(name, size);
}

// A null presenter shows nothing; otherwise the screen gets a fresh navigation controller with its
// bar hidden and is presented animated.
void present(const std::shared_ptr<platform::ViewController>& presenter,
             const std::shared_ptr<SingleResultViewController>& screen) {
    if (!presenter) return;
    auto nav = platform::construct<BaseNavigationViewController>(screen);
    nav->setNavigationBarHidden(true);
    presenter->presentViewController(nav, true);
}

}  // namespace

// --- openers ------------------------------------------------------------------------

void SingleResultViewController::presentSingle(const std::shared_ptr<platform::ViewController>& presenter,
                                               bool fromRecorder) {
    // With no player, or a player without a current song, nothing opens. The new list takes the
    // player's playlist and current index, and this is the only opener that marks the screen as
    // opened from the player.
    auto player = AppServices::shared().player();
    if (!player || !player->track()) return;
    auto list = std::make_shared<TrackList>();
    list->setTracks(player->playlist());
    list->setTrackIndex(player->curIndex());
    auto screen = std::make_shared<SingleResultViewController>();
    screen->setCurTrack(player->track());
    screen->setTrackList(list);
    screen->setFromRecorder(fromRecorder);
    screen->setOpenedFromPlayer(true);
    present(presenter, screen);
}

void SingleResultViewController::presentSingleWithTrackList(const std::shared_ptr<platform::ViewController>& presenter,
                                                            const std::shared_ptr<TrackList>& list,
                                                            bool fromRecorder) {
    // A list whose index names no song opens nothing rather than a screen
    // without a song.
    if (!list || list->trackIndex() < 0 || std::size_t(list->trackIndex()) >= list->tracks().size()) return;
    auto screen = std::make_shared<SingleResultViewController>();
    // The check above keeps this index inside tracks().
    screen->setCurTrack(list->tracks()[std::size_t(list->trackIndex())]);
    screen->setTrackList(list);
    screen->setFromRecorder(fromRecorder);
    present(presenter, screen);
}

void SingleResultViewController::presentSingleWithTrack(const std::shared_ptr<platform::ViewController>& presenter,
                                                        const std::shared_ptr<Track>& track, bool fromRecorder) {
    if (!track) return;
    // A lone track becomes a one-entry list at index 0, so the screen always has a list to work
    // with.
    auto list = std::make_shared<TrackList>();
    list->setTracks({track});
    list->setTrackIndex(0);
    auto screen = std::make_shared<SingleResultViewController>();
    screen->setCurTrack(track);
    screen->setTrackList(list);
    screen->setFromRecorder(fromRecorder);
    present(presenter, screen);
}

void SingleResultViewController::installInto(ShellServices& services) {
    // Songs and lists opened through the shell always pass fromRecorder false; only the player
    // opener passes true.
    services.presentSingleWithTrack = [](const std::shared_ptr<platform::ViewController>& presenter,
                                         const std::shared_ptr<Track>& track) {
        presentSingleWithTrack(presenter, track, false);
    };
    services.presentSingleWithTrackList = [](const std::shared_ptr<platform::ViewController>& presenter,
                                             const std::shared_ptr<TrackList>& list) {
        presentSingleWithTrackList(presenter, list, false);
    };
    services.presentSingleFromPlayer = [](const std::shared_ptr<platform::ViewController>& presenter) {
        presentSingle(presenter, true);
    };
}

// --- life cycle --------------------------------------------------------------------

SingleResultViewController::SingleResultViewController() = default;

SingleResultViewController::~SingleResultViewController() {
    // Cancels every outstanding request, stops the lyric timer and a running lyric load, and drops
    // the download observer before the screen goes.
    if (storeSearch_) storeSearch_->cancel();
    if (countsRequest_) countsRequest_->cancel();
    if (hotSongsRequest_) hotSongsRequest_->cancel();
    if (storeResolver_) storeResolver_->cancel();
    if (lrcTimer_) lrcTimer_->invalidate();
    if (lrcLoader_ && lrcLoader_->isExcuting()) lrcLoader_->cancelLoader();
    downloadedObserver_.reset();
}

std::weak_ptr<SingleResultViewController> SingleResultViewController::weakSelf() {
    // Every callback lambda in this file captures this weak reference and locks it, so a pending
    // callback never keeps the screen alive and does nothing once it is gone.
    return self<SingleResultViewController>();
}

std::shared_ptr<VelmoPlayer> SingleResultViewController::player() const {
    auto& services = AppServices::shared();
    // The player service is a callable that may be unset; in that case this returns null, and
    // every caller checks for that.
    return services.player ? services.player() : nullptr;
}

void SingleResultViewController::loadView() {
    // Only the exact language code "zh-Hans" selects the Chinese layout; any other language gets
    // the international one, and the choice never changes afterwards.
    chinese_ = ShareUtils::getCurrentLanguage() == "zh-Hans";
    const double height = platform::Device::screenHeight();
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, platform::Device::screenWidth(), height));
    root->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    root->setBackgroundColor({0.929, 0.929, 0.929, 1});
    setView(root);
    if (chinese_) {
        buildChineseContent(*root);
        // The more menu spans the whole root and starts hidden. Button type 0 is offered only when
        // downloads are enabled.
        moreMenu_ = platform::construct<VLMoreMenu>(root->bounds());
        moreMenu_->setDelegate(self<VLMoreMenuDelegate>());
        if (AppServices::shared().enableDownload())
            moreMenu_->setButtonTypes({0, 1, 2, 3, 4, 5});
        else
            moreMenu_->setButtonTypes({1, 2, 3, 4, 5});
        moreMenu_->setHidden(true);
        root->addSubview(moreMenu_);
    } else {
        buildInternationalContent(*root);
    }
    // The bar is built after the content so it lies above it; the more menu is then raised again
    // so that, when shown, it also covers the bar.
    buildBar(*root);
    if (moreMenu_) root->bringSubviewToFront(moreMenu_);
}

void SingleResultViewController::viewDidLoad() {
    // refreshTrackUI returns early until the view is loaded, so the first fill happens here rather
    // than at construction.
    refreshTrackUI();
    downloadedObserver_.reset();
    auto weak = weakSelf();
    // Drops any earlier token before subscribing, so only one download observer is held at a time.
    downloadedObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        VelmoDownloadManager::kMusicDownloadedNotification, [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->onMusicDownloaded();
        });
    // Whoever changes the player (this screen, a feed card, the desktop's
    // media keys, the sleep timer, the stream), the button follows it.
    playStateObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        VelmoPlayer::kPlayStateChangedNotification, [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->showPlayerState();
        });
    // The heart is the signed-in user's favourites: a list that came late,
    // a like made elsewhere, or another user signed in redraws it.
    auto& centre = platform::NotificationCenter::defaultCenter();
    for (const char* name : {FavoriteListPull::kUpdateFavoriteNotification, kNotificationUpdateUserInfo})
        favouriteObservers_.push_back(centre.addObserver(name, [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->showCollectState();
        }));
}

void SingleResultViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    auto player = this->player();
    // Each appearance makes this screen the player's delegate and adds it as a download delegate;
    // viewDidDisappear removes the download delegate.
    if (player) player->setDelegate(self<VelmoPlayerDelegate>());
    if (auto downloads = AppServices::shared().downloads()) downloads->addDelegate(self<VelmoDownloadDelegate>());
    if (chinese_) {
        // The remote-control handler is registered on every appearance and kept in remoteControl_,
        // which viewDidDisappear resets.
        setUpMediaPlayer();
        auto& remote = platform::RemoteControlCenter::shared();
        remote.beginReceivingRemoteControlEvents();
        auto weak = weakSelf();
        remoteControl_ = remote.addHandler([weak](platform::RemoteControlEvent event) {
            if (auto screen = weak.lock()) screen->remoteControlReceivedWithEvent(event);
        });
    } else {
        // Songs are matched by md5sum, so a different Track object for the same song still counts
        // as the one playing.
        bool playsThis = player && player->isPlaying() && player->track() && curTrack_ &&
                         player->track()->md5sum() == curTrack_->md5sum();
        if (playButton_) playButton_->setImage(image(playsThis ? "single_play@2x" : "single_pause@2x", {60, 60}));
    }
    showSongPosition();
    showCollectState();
    // Previous and next are enabled only when the player's playlist holds more than one song; the
    // count comes from the player, not from trackList_.
    bool several = player && player->playlist().size() > 1;
    if (prevButton_) prevButton_->setEnabled(several);
    if (nextButton_) nextButton_->setEnabled(several);
}

void SingleResultViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    if (chinese_) {
        // The screen below (the tab shell) takes the remote events back when
        // it reappears; only this screen's handler goes.
        remoteControl_.reset();
    } else if (auto player = this->player()) {
        // In the international layout, leaving the screen stops the music and empties the player's
        // list.
        player->stop();
        player->clearPlayList();
    }
    if (auto downloads = AppServices::shared().downloads())
        downloads->removeDelegate(self<VelmoDownloadDelegate>());
}

// --- the bar -----------------------------------------------------------------------

void SingleResultViewController::buildBar(platform::View& root) {
    // The bar is 64 high and full width. Its buttons and title sit at y 20 with height 44, below
    // the status area.
    barView_ = std::make_shared<platform::View>(platform::Rect(0, 0, platform::Device::screenWidth(), 64));
    barView_->setBackgroundColor(platform::Color::white());
    barView_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
    auto back = std::make_shared<platform::Button>(platform::Rect(0, 20, 50, 44));
    back->setImage(image("single_cn_back1@2x", {50, 44}));
    back->setImage(image("single_cn_back2@2x", {50, 44}), platform::ControlState::Highlighted);
    back->setTag(kBackTag);
    auto weak = weakSelf();
    back->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onBackButtonClicked();
    });
    barView_->addSubview(back);
    // The title starts with zero width. refreshTrackUI sizes it to the text and moves the copy
    // button to sit right after it.
    titleLabel_ = std::make_shared<platform::Label>(platform::Rect(50, 20, 0, 44));
    titleLabel_->setFont(platform::Font::boldSystem(16));
    titleLabel_->setTextColor(platform::Color::black());
    barView_->addSubview(titleLabel_);
    titleCopyButton_ = std::make_shared<platform::Button>(platform::Rect(50, 20, 40, 44));
    titleCopyButton_->setImage(image("music_copy@2x", {40, 44}));
    titleCopyButton_->setTag(kCopyTag);
    titleCopyButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onCopyButtonClicked();
    });
    barView_->addSubview(titleCopyButton_);
    if (chinese_) {
        // The more button exists only in the Chinese layout, at a fixed x of 270. Its tap raises
        // the menu above everything before showing it.
        auto more = std::make_shared<platform::Button>(platform::Rect(270, 20, 50, 44));
        more->setImage(image("music_more1@2x", {50, 44}));
        more->setImage(image("music_more2@2x", {50, 44}), platform::ControlState::Highlighted);
        more->setTag(kMoreTag);
        more->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
            auto screen = weak.lock();
            if (!screen || !screen->moreMenu_) return;
            screen->view()->bringSubviewToFront(screen->moreMenu_);
            screen->moreMenu_->show();
        });
        barView_->addSubview(more);
    }
    root.addSubview(barView_);
}

void SingleResultViewController::onBackButtonClicked() { popOrDismiss(*this); }

void SingleResultViewController::onCopyButtonClicked() {
    // Copies the title label's current text, or an empty string when there is no label, then
    // confirms with a toast.
    platform::Pasteboard::general().setString(titleLabel_ ? titleLabel_->text() : std::string());
    toastKey("music_title_copied");
}

// --- showing the track ---------------------------------------------------------------

void SingleResultViewController::refreshTrackUI() {
    // Needs both a track and a loaded view, because the labels and buttons used below are created
    // while the view is built.
    if (!curTrack_ || !isViewLoaded()) return;
    const std::string title = curTrack_->title().value_or("");
    titleLabel_->setText(title);
    double limit = chinese_ ? kChineseTitleWidth : kInternationalTitleWidth;
    // Example: a Chinese-layout title measuring 150.3 wide rounds up to 151, which is under the
    // 180 limit, so the copy button moves to x 201. A title measuring 300 is capped at 180, and
    // the copy button goes to x 230.
    double width = std::min(limit, std::ceil(platform::measureText(title, titleLabel_->font()).width));
    auto frame = titleLabel_->frame();
    titleLabel_->setFrame({frame.origin.x, frame.origin.y, width, frame.size.height});
    auto copyFrame = titleCopyButton_->frame();
    titleCopyButton_->setFrame({50 + width, copyFrame.origin.y, copyFrame.size.width, copyFrame.size.height});
    if (controllTitleLabel_) controllTitleLabel_->setText(title);
    if (controllArtistLabel_) controllArtistLabel_->setText(curTrack_->artist().value_or(""));
    showTrackLength();
    showCollectState();
    refreshDownloadButton();
    // Recomputed for every shown track as the track's own offset plus 500.
    playOffset_ = curTrack_->offset() + 500;
    loadStatisticsInfo();
    // The Chinese layout loads the big cover and the lyric. The international one asks the store
    // for details, loads the mid-size cover and fetches the artist's hot songs.
    if (chinese_) {
        loadCover("big");
        loadLyricInBackground();
    } else {
        getInfoFromItunes();
        loadCover("mid");
        loadHotSongs();
    }
}

bool SingleResultViewController::isShownSongFavourite() const {
    auto user = AppServices::shared().currentUser();
    // False with no track, no signed-in user, or a user without a social database; the lookup is
    // by md5sum.
    return curTrack_ && user && user->socialDatabase && user->socialDatabase->isFavorite(curTrack_->md5sum());
}

void SingleResultViewController::showCollectState() { refreshCollectImage(isShownSongFavourite()); }

void SingleResultViewController::refreshCollectImage(bool collected) {
    // The Chinese layout draws the heart on collectButton_, the international one on markIcon_;
    // each is touched only if it was built.
    if (chinese_) {
        if (collectButton_)
            collectButton_->setImage(image(collected ? "music_collect2@2x" : "music_collect1@2x", {35, 35}));
    } else if (markIcon_) {
        markIcon_->setImage(image(collected ? "single_marked@2x" : "single_mark@2x", {19, 19}));
    }
}

void SingleResultViewController::refreshDownloadButton() {
    if (!downloadButton_) return;
    // The entry is looked up by md5sum, with nullopt when there is no track. The downloaded image
    // shows only when the entry is marked downloaded and its local file still exists; a downloaded
    // entry whose file is gone shows the download button again. A downloaded song's button also
    // drops its highlighted image.
    auto entry = AppServices::shared().downloads()->entryFor(curTrack_ ? curTrack_->md5sum() : std::nullopt);
    if (entry && entry->state == DBDownloadItem::kStateDownloaded && entry->isLocalFileExist()) {
        downloadButton_->setImage(image("music_downloaded@2x", {48, 48}));
        downloadButton_->setImage(nullptr, platform::ControlState::Highlighted);
    } else {
        downloadButton_->setImage(image("music_download1@2x", {48, 48}));
        downloadButton_->setImage(image("music_download2@2x", {48, 48}), platform::ControlState::Highlighted);
    }
}

// --- small helpers -------------------------------------------------------------------

void SingleResultViewController::toast(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

// Looks up the localized text for the key and shows it as a toast over this screen's view.
void SingleResultViewController::toastKey(const char* key) { toast(platform::Localization::shared().string(key)); }

void SingleResultViewController::pushScreen(const std::shared_ptr<platform::ViewController>& screen) {
    // Pushes only when the screen sits inside a navigation controller; otherwise the call does
    // nothing.
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
