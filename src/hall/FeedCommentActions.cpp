// The feed page's actions on the feed itself: collect, follow, play, open the
// song screen and repost.
#include "hall/FeedCommentViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "hall/FeedActions.h"
#include "hall/ShareContentViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "player/VelmoPlayer.h"
#include "services/AppServices.h"
#include "services/UserInfoNotification.h"

// The statistic is sent when the tap happens, whatever the collect answer turns out to be.
void FeedCommentViewController::collectFeed() {
    auto user = FeedActions::signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    AnalyticsUtils::event("feed_collect");
    showLoadingWindow();
    const std::string feedID = feed_->feedID.value_or("");
    const std::string url = FeedActions::collectUrl(*user, *feed_);
    std::weak_ptr<FeedCommentViewController> weak = self();
    HttpUtils::doPost(
        url, {{"uid", user->userID}},
        [weak](const std::string& bytes) {
            auto page = weak.lock();
            if (!page) return;
            page->hideLoadingWindow();
            auto answer = ApiAnswer::parse(bytes);
            // A NotLogin answer sends the user to login. The ok() test below then decides whether
            // the flag changes.
            if (answer.kind == ApiAnswer::Kind::NotLogin) page->goToLogin();
            if (!answer.ok()) return;
            auto& feed = *page->feed_;
            // Applied against the flag as it is when the answer arrives.
            feed.collected = !feed.collected;
            // Example: a feed with 7 collects that is not collected becomes collected with 8, and
            // the next toggle goes back to 7.
            feed.totalCollected += feed.collected ? 1 : -1;
            // Index 1 is the collect button in buildHeader's listen, collect, share strip.
            auto button = page->actions_[1];
            button->setIcon(platform::Image::named(feed.collected ? "hall_mark2@2x" : "hall_mark@2x", {18, 18}));
            button->setNumber(feed.totalCollected);
        },
        [weak](const platform::Error& error) {
            if (auto page = weak.lock()) page->failure(error);
        });
    HttpUtils::doUpdateStatisticInfoWithType("feed", "collect", feedID);
}

void FeedCommentViewController::commentFocusBtnClick() {
    auto user = FeedActions::signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    showLoadingWindow();
    // The URL follows the state at tap time. The answer then flips whatever state the feed holds
    // when it arrives.
    const std::string url = FeedActions::followUrl(*user, feed_->followed);
    std::weak_ptr<FeedCommentViewController> weak = self();
    HttpUtils::doPost(
        url, {{"uid", user->userID}, {"obj_uid", feed_->userID.value_or("")}},
        [weak](const std::string& bytes) {
            auto page = weak.lock();
            if (!page) return;
            page->hideLoadingWindow();
            auto answer = ApiAnswer::parse(bytes);
            if (answer.kind == ApiAnswer::Kind::NotLogin) page->goToLogin();
            // Besides ok(), this answer must carry the message "success" before anything changes.
            if (!answer.ok() || answer.msg != "success") return;
            const bool now = !page->feed_->followed;
            page->focus_->setImage(FeedActions::followImage(now));
            page->toast(FeedActions::followText(now, page->feed_->userName.value_or("")));
            page->feed_->followed = now;
            // Tells the rest of the app that the user's follow data changed.
            platform::NotificationCenter::defaultCenter().post(kNotificationUpdateUserInfo);
        },
        [weak](const platform::Error& error) {
            if (auto page = weak.lock()) page->failure(error);
        });
}

void FeedCommentViewController::feedPlayBtnClick() {
    auto player = AppServices::shared().player ? AppServices::shared().player() : nullptr;
    if (!player) return;
    // Any playing track is paused here, even one from another feed, and the button shows the pause
    // image.
    if (player->isPlaying()) {
        player->pause();
        musicPlay_->setImage(platform::Image::named("hall_pause@2x", {48, 48}));
        return;
    }
    auto own = trackFromDBFeedItem();
    // The feed's own track resumes without being counted again as a listen.
    if (Track::equal(player->track(), own)) {
        player->play();
    } else {
        player->stop();
        // With a track list the player gets that whole list at its index. Otherwise it gets a
        // one-item playlist holding the feed's track.
        if (trackList_)
            player->setPlaylist(trackList_->tracks(), trackList_->trackIndex());
        else
            player->setPlaylist({own}, 0);
        player->play();
        HttpUtils::doUpdateStatisticInfoWithType("feed", "listen", feed_->feedID.value_or(""));
        // The listen count is raised locally and shown on button 0, as well as being reported.
        feed_->totalListened += 1;
        actions_[0]->setNumber(feed_->totalListened);
    }
    musicPlay_->setImage(platform::Image::named("hall_play@2x", {48, 48}));
}

void FeedCommentViewController::feedCoverTap() {
    // Posts the track list if the page has one, else the feed's single track, for the music player
    // screen.
    std::shared_ptr<platform::Object> object = trackList_ ? std::static_pointer_cast<platform::Object>(trackList_)
                                                          : std::static_pointer_cast<platform::Object>(trackFromDBFeedItem());
    platform::NotificationCenter::defaultCenter().post("kNotificationShowMusicPlayer", object);
}

void FeedCommentViewController::shareFeed() {
    AnalyticsUtils::event("feed_share");
    auto composer = FeedActions::repostComposer(*feed_);
    // The page shows a single feed, so the composer answers with a fixed index path, which
    // shareCompleteWithIndexPath ignores.
    composer->setIndexpath(platform::IndexPath{0, 0});
    composer->setDelegate(std::weak_ptr<ShareContentDelegate>(self()));
    // Without a navigation controller the composer is built but not shown.
    if (auto nav = navigationController()) nav->pushViewController(composer, true);
}

void FeedCommentViewController::shareCompleteWithIndexPath(std::optional<platform::IndexPath>) {
    // Raises the share count locally on button 2 once the composer reports success.
    feed_->totalShared += 1;
    actions_[2]->setNumber(feed_->totalShared);
}
