// The song screen's actions on its song: collect, download, share, comments,
// the more menu, the link rows and the artist overlay. Screens of areas not
// built yet open as pending screens naming the screen and the song.
#include <algorithm>
#include <cstdlib>

#include "common/AnalyticsUtils.h"
#include "library/FavoriteItem.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "player/VelmoPlayer.h"
#include "screens/home/PendingScreenViewController.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"
#include "storage/SocialDatabase.h"

namespace {

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

bool SingleResultViewController::refuseLocalSong() {
    if (curTrack_ && curTrack_->enableCollect()) return false;
    toastKey("label_local_tips");
    return true;
}

bool SingleResultViewController::requireLogin() {
    if (ResultScreenServices::shared().currentUser()) return false;
    ResultScreenServices::shared().goToLogin(shared_from_this());
    return true;
}

void SingleResultViewController::pushPendingScreen(const std::string& name) {
    pushScreen(PendingScreenViewController::create(name, curTrack_ ? PendingScreenViewController::describe(*curTrack_)
                                                                   : std::string()));
}

void SingleResultViewController::showCount(const std::shared_ptr<platform::Label>& label, int value) {
    if (label) label->setText(std::to_string(value));
}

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
    if (!curTrack_ || refuseLocalSong() || requireLogin()) return;
    auto user = ResultScreenServices::shared().currentUser();
    if (!user || !user->database) return;
    AnalyticsUtils::event("song_collect");
    const auto& md5sum = curTrack_->md5sum();
    const std::string key = md5sum.value_or("");
    auto& database = *user->database;
    bool collected = false;
    switch (database.getFavoriteStatus(md5sum)) {
        case -1: {
            FavoriteItem item;
            item.md5sum = md5sum;
            item.name = curTrack_->title();
            item.artist = curTrack_->artist();
            item.timeline = "";
            item.status = FavoriteItem::kStatusUploadPending;
            database.addFavorite(item);
            collected = true;
            break;
        }
        case 0:
            database.updateStatusByMD5sum(key, 0, 1);
            collected = true;
            break;
        case 1: database.updateStatusByMD5sum(key, 1, 0); break;
        case 2: database.updateStatusByMD5sum(key, 2, 0); break;
        default: break;
    }
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.post(kUploadFavoriteNotification);
    centre.post(kUpdateFavoriteNotification);
    if (collected) {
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
        numCollect_ = std::max(0, numCollect_ - 1);
        showCount(numCollectLabel_, numCollect_);
    }
    ResultScreenServices::shared().addUserStatistic(collected ? "13" : "14", key);
    HttpUtils::doUpdateStatisticInfoWithType("song", "collect", key);
}

// --- download ------------------------------------------------------------------------

void SingleResultViewController::onCNDownloadButtonClicked() {
    if (!curTrack_ || refuseLocalSong() || requireLogin()) return;
    auto downloads = ResultScreenServices::shared().downloads;
    auto entry = downloads->entry(curTrack_->md5sum());
    const std::string addedText =
        curTrack_->artist().value_or("") + "-" + curTrack_->title().value_or("") + "\n" + localized("label_add_to_download");
    if (!entry) {
        AnalyticsUtils::event("song_download");
        ResultScreenServices::shared().addUserStatistic("8", curTrack_->md5sum().value_or(""));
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
            if (entry->isLocalFileExist()) {
                toastKey("label_already_in_downloaded");
            } else {
                downloads->reDownload(entry);
                toast(addedText);
            }
            break;
        case DBDownloadItem::kStateWaiting:
        case DBDownloadItem::kStateDownloading: toastKey("label_already_in_downloading"); break;
        default:
            downloads->resume(entry);
            toast(addedText);
            break;
    }
}

void SingleResultViewController::onMusicDownloaded() {
    if (!curTrack_) return;
    auto entry = ResultScreenServices::shared().downloads->entry(curTrack_->md5sum());
    if (downloadButton_) {
        bool done = entry && entry->state == DBDownloadItem::kStateDownloaded;
        downloadButton_->setImage(platform::Image::named(done ? "music_downloaded@2x" : "music_download1@2x", {48, 48}));
        downloadButton_->setImage(done ? nullptr : platform::Image::named("music_download2@2x", {48, 48}),
                                  platform::ControlState::Highlighted);
    }
    if (entry) toastKey("music_download_finished");
}

void SingleResultViewController::onChanged(const std::optional<platform::Error>& error) {
    if (error) toast(error->localizedDescription);
}

// --- share and comments --------------------------------------------------------------

void SingleResultViewController::gotoShareWithStr(const std::optional<std::string>& text) {
    AnalyticsUtils::event("song_share");
    if (!curTrack_ || refuseLocalSong()) return;
    if (text) {
        pushScreen(PendingScreenViewController::create(
            "ShareContentViewController", PendingScreenViewController::describe(*curTrack_) + "\n" + *text));
        return;
    }
    pushPendingScreen("VLShareMenu");
}

void SingleResultViewController::onShareSuccess() {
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
    if (requireLogin()) return;
    pushPendingScreen("ShareContentViewController");
}

void SingleResultViewController::shareCompleteWithIndexPath() {
    if (numShareLabel_) showCount(numShareLabel_, std::atoi(numShareLabel_->text().c_str()) + 1);
}

void SingleResultViewController::commentCompleteWithIndexPath() {
    if (numCommentLabel_) showCount(numCommentLabel_, std::atoi(numCommentLabel_->text().c_str()) + 1);
}

// --- more menu, tiles, rows ----------------------------------------------------------

bool SingleResultViewController::isDownloaded() {
    auto entry = ResultScreenServices::shared().downloads->entry(curTrack_ ? curTrack_->md5sum() : std::nullopt);
    return entry && entry->isLocalFileExist();
}

bool SingleResultViewController::isDownloadEnable() { return curTrack_ && curTrack_->enableCollect(); }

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
            long mode = (player->repeatMode() + 1) % 3;
            player->setRepeatMode(mode);
            if (moreMenu_) moreMenu_->refreshUI();
            static const char* const kTexts[] = {"btn_repeat_one", "btn_repeat_all", "btn_repeat_random"};
            toastKey(kTexts[mode]);
            break;
        }
        case VLMoreMenu::kShare: gotoShareWithStr(std::nullopt); break;
        case VLMoreMenu::kArtist:
            if (!refuseLocalSong()) pushPendingScreen("ArtistInfoViewController");
            break;
        case VLMoreMenu::kSimilar:
            if (!refuseLocalSong()) pushPendingScreen("SimilarSongViewController");
            break;
        case VLMoreMenu::kMusicVideo: pushPendingScreen("MVListViewController"); break;
        default: break;
    }
}

void SingleResultViewController::activityBtnClick(int tag) {
    switch (tag) {
        case 0:
            AnalyticsUtils::event("song_comment");
            pushPendingScreen("CommentViewController");
            break;
        case 1: onCollectButtonClicked(); break;
        case 2:
            AnalyticsUtils::event("song_share");
            pushPendingScreen("VLShareMenu");
            break;
        default: break;
    }
}

void SingleResultViewController::thirdPartBtnClick(int tag) {
    switch (tag) {
        case 0: pushPendingScreen("MVListViewController"); break;
        case 1: pushPendingScreen("SimilarSongViewController"); break;
        case 2: showArtistView(); break;
        default: break;
    }
}

void SingleResultViewController::showArtistView() {
    auto nav = navigationController();
    auto host = nav ? nav->view() : view();
    if (!artistDetailView_) {
        // Stands for the artist overlay of the discovery area: its name, the
        // song it was opened for, and its close button.
        const double height = host->bounds().height();
        artistDetailView_ = std::make_shared<platform::View>(platform::Rect(0, 0, 320, height));
        artistDetailView_->setBackgroundColor({0, 0, 0, 0.85});
        artistDetailView_->setAlpha(0);
        auto note = std::make_shared<platform::Label>(
            platform::Rect(20, 120, 280, 120),
            std::string("ArtistDetailView\n") + (curTrack_ ? PendingScreenViewController::describe(*curTrack_) : ""));
        note->setNumberOfLines(0);
        note->setTextAlignment(platform::TextAlignment::Center);
        note->setTextColor(platform::Color::white());
        artistDetailView_->addSubview(note);
        auto cancel = platform::Button::make(platform::Rect(110, height - 100, 100, 40), "×");
        auto weak = weakSelf();
        cancel->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
            if (auto screen = weak.lock()) screen->detailViewCancelBtnClick();
        });
        artistDetailView_->addSubview(cancel);
    }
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
            if (overlay->alpha() < 0.01) overlay->removeFromSuperview();
        });
}
