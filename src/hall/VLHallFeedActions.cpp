// What the hall does when a control of a feed row is tapped, and its answers
// to the share pop-up, the composer and the feed page.
#include "hall/VLHallViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "hall/FeedActions.h"
#include "hall/FeedCommentViewController.h"
#include "hall/FeedTracks.h"
#include "platform/dispatch/DispatchQueue.h"
#include "player/VelmoPlayer.h"
#include "services/AppServices.h"
#include "kit/VLController.h"

namespace {

// Null when no player provider is installed; callers then do nothing.
std::shared_ptr<VelmoPlayer> sharedPlayer() {
    return AppServices::shared().player ? AppServices::shared().player() : nullptr;
}

}  // namespace

// Every track carries the hall's current source, and index marks the row the list starts from.
std::shared_ptr<TrackList> VLHallViewController::buildTrackList(const std::vector<std::shared_ptr<DBFeedItem>>& feeds,
                                                                long index) const {
    return FeedTracks::buildTrackList(feeds, index, currentSource());
}

// which picks userPhoto for 0, transPhoto for 1 and victorPhoto2 for any other value; null when
// the table gives no hall cell for the row.
std::shared_ptr<platform::ImageView> VLHallViewController::cellImage(int row, int which) const {
    if (!shareTableView_) return nullptr;
    auto cell = std::dynamic_pointer_cast<HallTableViewCell>(shareTableView_->cellForRow(platform::IndexPath{0, row}));
    if (!cell) return nullptr;
    return which == 0 ? cell->userPhoto : which == 1 ? cell->transPhoto : cell->victorPhoto2;
}

// A row out of range skips the reload, but the feed store is still written.
void VLHallViewController::reloadFeedRow(int row) {
    if (row >= 0 && std::size_t(row) < shareTableViewDelegate_->feeds().size() && shareTableView_)
        shareTableView_->reloadRows({platform::IndexPath{0, row}}, false);
    updateHallFeedDB();
}

// The whole shown list becomes the playlist, so the order of tracks follows the rows and playback
// starts at row.
void VLHallViewController::startShownListAt(int row) {
    auto player = sharedPlayer();
    if (!player) return;
    auto list = buildTrackList(shareTableViewDelegate_->feeds(), row);
    player->setPlaylist(list->tracks(), row);
    player->play();
}

// --- user pages --------------------------------------------------------------------------

void VLHallViewController::onUserPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) {
    // Only taps in this screen's own list open a page. The sender's tag is taken as the row, and
    // the row's shown photo goes along to the page.
    if (!isOwnList(list) || !feed || !sender) return;
    auto image = cellImage(sender->tag(), 0);
    if (!image) return;
    // Only the poster's page gets the follow state; the other two pass none.
    AppServices::shared().openUserZone(feed->userName.value_or(""), feed->userID.value_or(""), image->image(),
                                       feed->followed);
}

void VLHallViewController::onTransPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) {
    if (!isOwnList(list) || !feed || !sender) return;
    auto image = cellImage(sender->tag(), 1);
    if (!image) return;
    AppServices::shared().openUserZone(feed->originalUserName.value_or(""), feed->originalUserID.value_or(""),
                                       image->image(), std::nullopt);
}

void VLHallViewController::onVictorPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) {
    if (!isOwnList(list) || !feed || !sender) return;
    auto image = cellImage(sender->tag(), 2);
    if (!image) return;
    AppServices::shared().openUserZone(feed->commentUserName.value_or(""), feed->commentUserID.value_or(""),
                                       image->image(), std::nullopt);
}

// --- collect and follow ----------------------------------------------------------------

void VLHallViewController::onFeedCollectClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) {
    if (!feed) return;
    auto user = FeedActions::signedInUser();
    // Nothing is sent without a signed-in user; the login screen opens instead.
    if (!user) {
        goToLogin();
        return;
    }
    AnalyticsUtils::event("feed_collect");
    const std::string feedID = feed->feedID.value_or("");
    // What was asked decides what the answer means: the flag may have been
    // replaced by a refresh before the answer comes.
    const bool wasCollected = feed->collected;
    const std::string url = FeedActions::collectUrl(*user, *feed);
    std::weak_ptr<VLHallViewController> weak = self();
    // Captured as a flag because the list reference cannot be kept by the request's callbacks.
    const bool own = isOwnList(list);
    HttpUtils::doPost(
        url, {{"uid", user->userID}},
        [weak, feed, sender, own, wasCollected](const std::string& bytes) {
            auto answer = ApiAnswer::parse(bytes);
            // A not-logged-in answer leaves the record untouched and only opens login on the main
            // queue.
            if (answer.kind == ApiAnswer::Kind::NotLogin) {
                platform::DispatchQueue::main()->async([weak] {
                    if (auto screen = weak.lock()) screen->goToLogin();
                });
                return;
            }
            if (!answer.ok()) return;
            platform::DispatchQueue::main()->async([weak, feed, sender, own, wasCollected] {
                auto screen = weak.lock();
                // The row of this feed now, found by id: a refresh meanwhile
                // may have moved it or put a new record in its place.
                std::optional<std::size_t> row;
                auto target = feed;
                // For another list, or when the screen is gone, the captured record is changed
                // instead.
                if (screen && own) {
                    const auto& feeds = screen->shareTableViewDelegate_->feeds();
                    row = FeedActions::rowOfFeed(feeds, *feed);
                    if (row) target = feeds[*row];
                }
                // With wasCollected false and the found record already collected, nothing changes,
                // so totalCollected is not raised twice.
                if (target->collected == !wasCollected) return;  // already shows it
                target->collected = !wasCollected;
                // Undoing a collect on a record with 5 collects leaves 4; a new collect makes 6.
                target->totalCollected += wasCollected ? -1 : 1;
                // The collected mark shows only for a new collect, and only while the tapped
                // button's row still holds this feed.
                if (!wasCollected && sender && row && sender->tag() == int(*row))
                    FeedActions::showCollected(*sender, true);
                // This reload also writes the feed store.
                if (screen && row) screen->reloadFeedRow(int(*row));
            });
        },
        [weak](const platform::Error& error) {
            platform::DispatchQueue::main()->async([weak, error] {
                if (auto screen = weak.lock()) screen->toast(error.localizedDescription);
            });
        });
    // Counted as soon as the request is sent, whatever the answer.
    HttpUtils::doUpdateStatisticInfoWithType("feed", "collect", feedID);
}

void VLHallViewController::onUserFollowClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) {
    if (!feed) return;
    auto user = FeedActions::signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    // The button and the message change only once the service agreed: a
    // refusal or a failure must not leave the row claiming a follow.
    const bool wasFollowed = feed->followed;
    // The current state picks the request, so a followed poster is unfollowed and any other poster
    // is followed.
    const std::string url = FeedActions::followUrl(*user, wasFollowed);
    std::weak_ptr<VLHallViewController> weak = self();
    std::weak_ptr<platform::Button> weakSender = sender;
    const bool own = isOwnList(list);
    HttpUtils::doPost(
        url, {{"uid", user->userID}, {"obj_uid", feed->userID.value_or("")}},
        [weak, weakSender, feed, own, wasFollowed](const std::string& bytes) {
            auto answer = ApiAnswer::parse(bytes);
            // A follow counts only when the answer is ok and its msg is exactly "success".
            if (answer.ok() && answer.msg == "success") {
                // Other screens refresh the user's counts on this notification.
                platform::NotificationCenter::defaultCenter().post(kUpdateUserInfoNotification);
                feed->followed = !wasFollowed;
                auto screen = weak.lock();
                if (!screen) return;
                screen->toast(FeedActions::followText(feed->followed, feed->userName.value_or("")));
                // The message shows for any list, but the button image and the feed store change
                // only for this screen's own list.
                if (!own) return;
                // The tapped button, when its row still shows this feed.
                auto sender = weakSender.lock();
                auto row = FeedActions::rowOfFeed(screen->shareTableViewDelegate_->feeds(), *feed);
                if (sender && row && int(*row) == sender->tag())
                    sender->setImage(FeedActions::followImage(feed->followed));
                screen->updateHallFeedDB();
            } else if (answer.kind == ApiAnswer::Kind::NotLogin) {
                platform::DispatchQueue::main()->async([weak] {
                    if (auto screen = weak.lock()) screen->goToLogin();
                });
            }
        },
        [weak](const platform::Error& error) {
            platform::DispatchQueue::main()->async([weak, error] {
                if (auto screen = weak.lock()) screen->toast(error.localizedDescription);
            });
        });
}

void VLHallViewController::onFeedDeleteClicked(HallTableViewDelegate&, const Feed&, const Sender&) {}

// --- share -------------------------------------------------------------------------------

void VLHallViewController::onShareClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    // The menu is shown first, and the feed and row are kept for the pop-up's later answers, which
    // arrive through the on-share callbacks.
    if (!feed) return;
    AnalyticsUtils::event("feed_share");
    if (auto delegate = delegate_.lock())
        delegate->showHallShareMenu(feed->musicID.value_or(""), feed->musicTitle.value_or(""),
                                    feed->musicArtist.value_or(""), std::weak_ptr<platform::Object>(self()));
    shareFeed_ = feed;
    // A missing sender leaves row 0.
    shareIndexPath_ = platform::IndexPath{0, sender ? sender->tag() : 0};
}

void VLHallViewController::onShareSuccess() {
    // Both outcomes of the pop-up's publish show a message looked up by key.
    FeedActions::toastLater(self(), &VLHallViewController::toast, "label_publish_success");
}

void VLHallViewController::onShareError() {
    FeedActions::toastLater(self(), &VLHallViewController::toast, "label_publish_fail");
}

void VLHallViewController::onShareCancel() {}

void VLHallViewController::onShareToZorvek() {
    // Opens the repost composer for the kept feed and row, with this screen as its
    // ShareContentDelegate and a way to reach login.
    FeedActions::repostFromList(shareFeed_, shareIndexPath_, std::weak_ptr<ShareContentDelegate>(self()),
                                [this] { goToLogin(); });
}

void VLHallViewController::shareCompleteWithIndexPath(std::optional<platform::IndexPath> indexpath) {
    // The composer's row was the shared feed's row when it opened; a reload
    // since may have moved it, so the feed is found by its id.
    if (!indexpath || !shareFeed_) return;
    auto row = FeedActions::rowOfFeed(shareTableViewDelegate_->feeds(), *shareFeed_);
    if (!row) return;
    // The share count is raised on the record now at that row, and the reload writes the store.
    shareTableViewDelegate_->feeds()[*row]->totalShared += 1;
    reloadFeedRow(int(*row));
}

// --- play, cover, comments ------------------------------------------------------------

void VLHallViewController::onPlayClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) {
    // The sender's tag is the row, and it also indexes the playlist.
    if (!feed || !sender) return;
    AnalyticsUtils::event("feed_listen");
    auto player = sharedPlayer();
    if (!player) return;
    const std::string source = currentSource();
    const int row = sender->tag();
    const bool own = isOwnList(list);
    auto current = player->track();
    // True when the loaded track came from this hall's source.
    const bool sameSource = current && current->source() && *current->source() == source;
    // First case: nothing plays and the loaded track, if any, is not the hall's, so the list
    // starts fresh at the row and counts a listen. The button shows the state, so hall_play is
    // shown while playing and hall_pause while paused.
    if (!player->isPlaying() && !sameSource) {
        player->stop();
        if (own) {
            startShownListAt(row);
            feed->totalListened += 1;
            updateHallFeedDB();
            // Kept so the next tap can redraw this row once another row takes over.
            shareCurPlayingRow_ = unsigned(row);
        }
        sender->setImage(platform::Image::named("hall_play@2x", {48, 48}));
        HttpUtils::doUpdateStatisticInfoWithType("feed", "listen", feed->feedID.value_or(""));
        return;
    }
    // Second case: a hall track is loaded.
    if (sameSource) {
        auto mine = FeedTracks::trackFromDBFeedItem(*feed, source);
        // The same song, compared by fid, only toggles between pause and play.
        if (current->fid() && mine->fid() && *current->fid() == *mine->fid()) {
            if (player->isPlaying()) {
                player->pause();
                sender->setImage(platform::Image::named("hall_pause@2x", {48, 48}));
            } else {
                player->play();
                sender->setImage(platform::Image::named("hall_play@2x", {48, 48}));
            }
            return;
        }
        // A different hall song restarts the list at the tapped row and counts a listen.
        player->stop();
        startShownListAt(row);
        HttpUtils::doUpdateStatisticInfoWithType("feed", "listen", feed->feedID.value_or(""));
        feed->totalListened += 1;
        sender->setImage(platform::Image::named("hall_play@2x", {48, 48}));
        if (own) {
            std::vector<platform::IndexPath> rows;
            // For example, with row 3 playing and row 5 tapped, rows 3 and 5 are reloaded; the old
            // row is skipped when it equals the new one or has left the list.
            if (shareCurPlayingRow_ < shareTableViewDelegate_->feeds().size() && int(shareCurPlayingRow_) != row)
                rows.push_back(platform::IndexPath{0, int(shareCurPlayingRow_)});
            rows.push_back(platform::IndexPath{0, row});
            shareTableView_->reloadRows(rows, false);
            updateHallFeedDB();
            shareCurPlayingRow_ = unsigned(row);
        }
        return;
    }
    // Another list's song is playing: the hall list takes over without counting a listen.
    player->stop();
    startShownListAt(row);
    sender->setImage(platform::Image::named("hall_play@2x", {48, 48}));
    if (own) {
        // This reload also writes the feed store.
        reloadFeedRow(row);
        shareCurPlayingRow_ = unsigned(row);
    }
}

void VLHallViewController::onArtworkClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    if (!feed || !sender) return;
    AnalyticsUtils::event("feed_cover");
    // The notification carries the list built from all rows, starting at the tapped one.
    platform::NotificationCenter::defaultCenter().post(kShowMusicPlayerNotification,
                                                       buildTrackList(shareTableViewDelegate_->feeds(), sender->tag()));
}

void VLHallViewController::onCommentClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    if (!feed || !sender) return;
    AnalyticsUtils::event("feed_comment");
    auto page = std::make_shared<FeedCommentViewController>();
    // The page gets the list, the row and the record; its answer comes back through
    // feedCommentComplete.
    page->setTrackList(buildTrackList(shareTableViewDelegate_->feeds(), sender->tag()));
    page->setIndexpath(platform::IndexPath{0, sender->tag()});
    page->setFeed(feed);
    // The tracks of the list carry the hall's source: the page's own track
    // must carry it too, or it never equals the one playing.
    page->setSource(currentSource());
    page->setDelegate(std::weak_ptr<FeedCommentDelegate>(self()));
    VLController::sharedInstance().pushViewController(page);
}

void VLHallViewController::feedCommentComplete(const std::shared_ptr<DBFeedItem>& feed,
                                               std::optional<platform::IndexPath> indexpath) {
    // Nothing is applied when the paged scroll view's horizontal offset is 320 or more, or when
    // the page passed no row or no feed.
    if (!contentSv_ || contentSv_->contentOffset().x >= 320 || !indexpath || !feed) return;
    // The page's feed goes back where its id is now, not to the row it was
    // opened from: a refresh meanwhile may have moved the rows.
    auto& feeds = shareTableViewDelegate_->feeds();
    auto row = FeedActions::rowOfFeed(feeds, *feed);
    if (!row) return;
    // The page's record replaces the one in the list, so the changes made on the page show in the
    // row.
    feeds[*row] = feed;
    reloadFeedRow(int(*row));
}
