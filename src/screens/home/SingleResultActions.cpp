// The song screen's actions on its song: collect, download, share, comments,
// the more menu, the link rows and the artist overlay.
#include <algorithm>
#include <cstdlib>

#include "common/AnalyticsUtils.h"
#include "common/NotKeptAlert.h"
#include "discovery/ArtistDetailView.h"
#include "discovery/ArtistInfoViewController.h"
#include "discovery/SimilarSongViewController.h"
#include "hall/CommentViewController.h"
#include "hall/ShareContentViewController.h"
#include "library/MVListViewController.h"
#include "services/VelmoDownloadManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "player/VelmoPlayer.h"
#include "records/FavoriteItem.h"
#include "screens/home/SingleResultViewController.h"
#include "services/AppServices.h"
#include "share/VLShareMenu.h"
#include "storage/SocialDatabase.h"

namespace {

// Looks the key up in the shared localization table. Callers use it for texts that are joined with
// other strings, where toastKey cannot be used.
std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

// Returns true when the caller must stop. With no track, or with a track that cannot be collected,
// it shows the local-song tip first. It returns false only for a collectable track.
bool SingleResultViewController::refuseLocalSong() {
    if (curTrack_ && curTrack_->enableCollect()) return false;
    toastKey("label_local_tips");
    return true;
}

// Returns true, after sending the user to the login screen, when nobody is signed in. Every caller
// returns at once on true.
bool SingleResultViewController::requireLogin() {
    if (AppServices::shared().currentUser()) return false;
    AppServices::shared().goToLogin(shared_from_this());
    return true;
}

namespace {

// Missing track fields become empty strings, so the composer always gets three strings.
std::shared_ptr<ShareContentViewController> composerFor(const Track& track) {
    return ShareContentViewController::initWithMD5(track.md5sum().value_or(""), track.title().value_or(""),
                                                   track.artist().value_or(""));
}

std::shared_ptr<MVListViewController> videosFor(const Track& track) {
    auto videos = std::make_shared<MVListViewController>();
    videos->setName(track.title());
    videos->setArtist(track.artist());
    return videos;
}

}  // namespace

// A null label is skipped, so layouts that lack a count label can still call this.
void SingleResultViewController::showCount(const std::shared_ptr<platform::Label>& label, int value) {
    if (label) label->setText(std::to_string(value));
}

// Shrinks the view from twice its size back to normal, easing in, under the given key. A second
// call with the same key replaces the running bounce.
void SingleResultViewController::bounce(const std::shared_ptr<platform::View>& view, double duration,
                                        const std::string& key) {
    if (!view) return;
    auto scale = platform::Animation::basic("transform.scale");
    scale->fromValue = 2.0;
    scale->toValue = 1.0;
    scale->duration = duration;
    scale->curve = platform::AnimationCurve::EaseIn;
    // The tile's bounce keeps its end state; the button's goes back to the model.
    scale->removedOnCompletion = key != "scale1";
    view->addAnimation(scale, key);
}

// --- collect -------------------------------------------------------------------------

void SingleResultViewController::onCollectButtonClicked() {
    // The local-song check comes before the login check, so a local song only shows its tip and
    // never opens the login screen.
    if (!curTrack_ || refuseLocalSong() || requireLogin()) return;
    auto user = AppServices::shared().currentUser();
    if (!user || !user->socialDatabase) return;
    AnalyticsUtils::event("song_collect");
    const auto& md5sum = curTrack_->md5sum();
    const std::string key = md5sum.value_or("");
    auto& database = *user->socialDatabase;
    // The tap does what the heart shows: a filled heart unlikes every row of
    // the song, an empty one likes it.
    const bool collected = !isShownSongFavourite();
    bool kept = true;
    // Both status updates must succeed. Because of &&, the second update is not tried when the
    // first one fails.
    if (!collected) {
        kept = database.updateStatusByMD5sum(key, 1, 0) && database.updateStatusByMD5sum(key, 2, 0);
    } else if (database.getFavoriteStatus(md5sum) == -1) {
        FavoriteItem item;
        item.md5sum = md5sum;
        item.name = curTrack_->title();
        item.artist = curTrack_->artist();
        // A new row has an empty timeline.
        item.timeline = "";
        item.status = FavoriteItem::kStatusUploadPending;
        kept = database.addFavorite(item);
    } else {
        kept = database.updateStatusByMD5sum(key, 0, 1);
    }
    // Refused by the store: the button and the counts keep showing what is stored.
    if (!kept) {
        NotKeptAlert::change(view());
        return;
    }
    // These notices go out only after the store kept the change, so listeners never see a change
    // that was refused.
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.post(kUploadFavoriteNotification);
    centre.post(kUpdateFavoriteNotification);
    if (collected) {
        // The Chinese layout swaps the collect button's image and bounces the button. The other
        // layout swaps the mark icon, bounces it and raises the shown count by one.
        if (chinese_) {
            refreshCollectImage(true);
            bounce(collectButton_, 0.5, "scale2");
        } else {
            if (markIcon_) markIcon_->setImage(platform::Image::named("single_marked", {19, 19}));
            bounce(markIcon_, 1.0, "scale1");
            showCount(numCollectLabel_, ++numCollect_);
        }
    } else if (chinese_) {
        refreshCollectImage(false);
    } else {
        if (markIcon_) markIcon_->setImage(platform::Image::named("single_mark", {19, 19}));
        // The count never goes below zero. For example, unliking at 0 gives max(0, -1) = 0.
        numCollect_ = std::max(0, numCollect_ - 1);
        showCount(numCollectLabel_, numCollect_);
    }
    // The first statistic code is sent for a like and the second for an unlike.
    AppServices::shared().addUserStatistic(collected ? "13" : "14", key);
    HttpUtils::doUpdateStatisticInfoWithType("song", "collect", key);
}

// --- download ------------------------------------------------------------------------

void SingleResultViewController::onCNDownloadButtonClicked() {
    // The guards run in the same order as in collect: a local-song tip comes before any login
    // prompt.
    if (!curTrack_ || refuseLocalSong() || requireLogin()) return;
    auto downloads = AppServices::shared().downloads();
    auto entry = downloads->entryFor(curTrack_->md5sum());
    // The text is built once and used by every branch that starts, restarts or resumes a download.
    const std::string addedText =
        curTrack_->artist().value_or("") + "-" + curTrack_->title().value_or("") + "\n" + localized("label_add_to_download");
    // With no entry for the song, a new download is started and the statistic is recorded once.
    if (!entry) {
        AnalyticsUtils::event("song_download");
        AppServices::shared().addUserStatistic("8", curTrack_->md5sum().value_or(""));
        auto item = std::make_shared<DBDownloadItem>();
        item->md5sum = curTrack_->md5sum();
        item->title = curTrack_->title();
        item->artist = curTrack_->artist();
        downloads->start(item);
        toast(addedText);
        return;
    }
    switch (entry->state) {
        case DBDownloadItem::kStateDownloaded:
            // A download marked finished whose file is gone is fetched again instead of being
            // reported as present.
            if (entry->isLocalFileExist()) {
                toastKey("label_already_in_downloaded");
            } else {
                downloads->reDownload(entry);
                toast(addedText);
            }
            break;
        case DBDownloadItem::kStateWaiting:
        case DBDownloadItem::kStateDownloading: toastKey("label_already_in_downloading"); break;
        // Every other state, such as paused or failed, is resumed.
        default:
            downloads->resume(entry);
            toast(addedText);
            break;
    }
}

void SingleResultViewController::onMusicDownloaded() {
    if (!curTrack_) return;
    // The entry is looked up before the refresh. The toast appears only when the song has a
    // download entry, while the button is refreshed either way.
    auto entry = AppServices::shared().downloads()->entryFor(curTrack_->md5sum());
    // The tick says what a tap finds: a file kept, not only a row that says so.
    refreshDownloadButton();
    if (entry) toastKey("music_download_finished");
}

void SingleResultViewController::onChanged(const std::optional<platform::Error>& error) {
    // Success needs no message; only an error is shown.
    if (error) toast(error->localizedDescription);
}

// --- share and comments --------------------------------------------------------------

void SingleResultViewController::gotoShareWithStr(const std::optional<std::string>& text) {
    // The event is logged before the guards, so a refused share is still counted.
    AnalyticsUtils::event("song_share");
    if (!curTrack_ || refuseLocalSong()) return;
    // With a text, the composer opens with that text already filled in. With no text, the share
    // pop-up opens instead.
    if (text) {
        auto composer = composerFor(*curTrack_);
        composer->setShareStr(*text);
        pushScreen(composer);
        return;
    }
    showShareMenu();
}

// The pop-up is made on first use and kept, above everything else on the screen.
void SingleResultViewController::showShareMenu() {
    if (!curTrack_) return;
    if (!shareMenu_) {
        // The menu covers the whole screen view.
        shareMenu_ = platform::construct<VLShareMenu>(view()->bounds());
        view()->addSubview(shareMenu_);
        shareMenu_->setDelegate(self<VLShareMenuDelegate>());
    }
    // It is brought to the front on every call, because subviews added after it was made would
    // otherwise cover it.
    view()->bringSubviewToFront(shareMenu_);
    shareMenu_->showWithMD5(curTrack_->md5sum(), curTrack_->title(), curTrack_->artist());
}

void SingleResultViewController::onShareSuccess() {
    // The toast is posted to the main queue through a weak pointer, so it is skipped if the screen
    // has gone by then.
    auto weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        if (auto screen = weak.lock()) screen->toastKey("label_publish_success");
    });
}

void SingleResultViewController::onShareError() {
    auto weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        if (auto screen = weak.lock()) screen->toastKey("label_publish_fail");
    });
}

void SingleResultViewController::onShareToZorvek() {
    // Unlike gotoShareWithStr, this asks for a login and does not check for a local song.
    if (!curTrack_ || requireLogin()) return;
    auto composer = composerFor(*curTrack_);
    composer->setDelegate(self<ShareContentDelegate>());
    pushScreen(composer);
}

void SingleResultViewController::shareCompleteWithIndexPath(std::optional<platform::IndexPath>) {
    // Adds one to whatever the label shows: "12" becomes 13, and text atoi cannot read counts as
    // 0, so it becomes 1. Only the label changes, not numShare_.
    if (numShareLabel_) showCount(numShareLabel_, std::atoi(numShareLabel_->text().c_str()) + 1);
}

void SingleResultViewController::commentCompleteWithIndexPath(std::optional<platform::IndexPath>) {
    if (numCommentLabel_) showCount(numCommentLabel_, std::atoi(numCommentLabel_->text().c_str()) + 1);
}

// --- more menu, tiles, rows ----------------------------------------------------------

bool SingleResultViewController::isDownloaded() {
    // Without a track, the lookup is made with no checksum.
    auto entry = AppServices::shared().downloads()->entryFor(curTrack_ ? curTrack_->md5sum() : std::nullopt);
    return entry && entry->isLocalFileExist();
}

bool SingleResultViewController::isDownloadEnable() { return curTrack_ && curTrack_->enableCollect(); }

// Returns 1 when there is no player.
int SingleResultViewController::getRepeatMode() {
    auto player = this->player();
    return player ? int(player->repeatMode()) : 1;
}

void SingleResultViewController::onMenuButtonClicked(unsigned type) {
    switch (type) {
        case VLMoreMenu::kDownload: onCNDownloadButtonClicked(); break;
        case VLMoreMenu::kRepeatMode: {
            auto player = this->player();
            if (!player) break;
            // A stored mode may be any number; the step stays inside the three modes.
            long mode = ((player->repeatMode() + 1) % 3 + 3) % 3;
            // The menu is refreshed whether or not the player kept the mode, so it shows what the
            // player now reports.
            const bool kept = player->setRepeatMode(mode);
            if (moreMenu_) moreMenu_->refreshUI();
            // The texts are indexed by the new mode, which the step above keeps in 0..2.
            static const char* const kTexts[] = {"btn_repeat_one", "btn_repeat_all", "btn_repeat_random"};
            if (kept)
                toastKey(kTexts[mode]);
            else
                NotKeptAlert::change(view());
            break;
        }
        case VLMoreMenu::kShare: gotoShareWithStr(std::nullopt); break;
        case VLMoreMenu::kArtist:
            // Artist and similar songs refuse local songs, while music videos below do not.
            if (curTrack_ && !refuseLocalSong())
                pushScreen(ArtistInfoViewController::create(curTrack_->artist().value_or(""),
                                                            curTrack_->md5sum().value_or("")));
            break;
        case VLMoreMenu::kSimilar:
            if (curTrack_ && !refuseLocalSong())
                pushScreen(SimilarSongViewController::create(curTrack_->md5sum().value_or("")));
            break;
        case VLMoreMenu::kMusicVideo:
            if (curTrack_) pushScreen(videosFor(*curTrack_));
            break;
        default: break;
    }
}

// Tag 0 opens the comments, 1 toggles collect and 2 opens the share pop-up. Unlike
// gotoShareWithStr, tag 2 makes no local-song check.
void SingleResultViewController::activityBtnClick(int tag) {
    switch (tag) {
        case 0: {
            AnalyticsUtils::event("song_comment");
            if (!curTrack_) break;
            auto comments = std::make_shared<CommentViewController>();
            comments->set_objId(curTrack_->md5sum().value_or(""));
            comments->set_type("song");
            comments->setDelegate(self<CommentDelegate>());
            pushScreen(comments);
            break;
        }
        case 1: onCollectButtonClicked(); break;
        case 2:
            AnalyticsUtils::event("song_share");
            showShareMenu();
            break;
        default: break;
    }
}

// Tag 0 lists music videos, 1 similar songs and 2 shows the artist overlay; none of them checks
// for a local song.
void SingleResultViewController::thirdPartBtnClick(int tag) {
    switch (tag) {
        case 0:
            if (curTrack_) pushScreen(videosFor(*curTrack_));
            break;
        case 1:
            if (curTrack_) pushScreen(SimilarSongViewController::create(curTrack_->md5sum().value_or("")));
            break;
        case 2: showArtistView(); break;
        default: break;
    }
}

void SingleResultViewController::showArtistView() {
    auto nav = navigationController();
    // When there is a navigation controller, its view is the host, so the overlay also covers the
    // navigation bar.
    auto host = nav ? nav->view() : view();
    if (!artistDetailView_) {
        // The overlay is made once, fully transparent, and kept. Its checksum and artist are set
        // only here, at creation.
        artistDetailView_ = platform::construct<ArtistDetailView>(platform::Rect(0, 0, 320, host->bounds().height()));
        artistDetailView_->setAlpha(0);
        auto weak = weakSelf();
        // The action holds the screen weakly. The overlay belongs to the screen, so a strong
        // capture would keep the screen alive through its own overlay.
        artistDetailView_->cancel()->addAction(platform::ControlEvent::TouchUpInside,
                                               [weak](const std::shared_ptr<platform::Control>&) {
                                                   if (auto screen = weak.lock()) screen->detailViewCancelBtnClick();
                                               });
        if (curTrack_) artistDetailView_->setMd5Sum(curTrack_->md5sum(), curTrack_->artist().value_or(""));
    }
    // It is added on every call, because a cancel removes it from the host.
    host->addSubview(artistDetailView_);
    host->bringSubviewToFront(artistDetailView_);
    auto overlay = artistDetailView_;
    platform::View::animate(0.3, [overlay] { overlay->setAlpha(1); });
}

void SingleResultViewController::detailViewCancelBtnClick() {
    auto overlay = artistDetailView_;
    if (!overlay) return;
    platform::View::animate(
        0.3, [overlay] { overlay->setAlpha(0); },
        [overlay](bool) {
            // The overlay is removed only if it is still faded out. If it was shown again during
            // the fade, its alpha is on its way to 1 and it stays.
            if (overlay->alpha() < 0.01) overlay->removeFromSuperview();
        });
}
