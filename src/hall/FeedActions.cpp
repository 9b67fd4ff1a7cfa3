/*
 * Builds the collect, follow and repost requests and visuals that are shared by the screens that
 * list feeds. The URLs take their direction from the feed's current state: collecting becomes
 * uncollecting once collected, and following becomes unfollowing once followed. The image and text
 * helpers take the state after the tap. rowOfFeed finds a feed again by id after a list reload.
 * repostComposer and repostFromList build and push the share composer for a feed.
 */
#include "hall/FeedActions.h"

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/TokenUrl.h"
#include "hall/ShareContentViewController.h"
#include "platform/ui/Animation.h"
#include "services/AppServices.h"
#include "kit/VLController.h"

std::optional<SignedInUser> FeedActions::signedInUser() {
    // The currentUser hook may be unset, which reads as nobody signed in.
    return AppServices::shared().currentUser ? AppServices::shared().currentUser() : std::nullopt;
}

std::string FeedActions::collectUrl(const SignedInUser& user, const DBFeedItem& feed) {
    // A feed without an id sends an empty obj_id.
    return AppSettings::webApiUrl(feed.collected ? kUncollectPath : kCollectPath) + "?" +
           HttpUtils::queryString({{"token", user.token}, {"type", "feed"}, {"obj_id", feed.feedID.value_or("")}});
}

std::string FeedActions::followUrl(const SignedInUser& user, bool followed) {
    return webApiUrlWithToken(followed ? kUnfollowPath : kFollowPath, user.token);
}

void FeedActions::showCollected(platform::Button& button, bool keepsEnd) {
    button.setImage(platform::Image::named("hall_mark2@2x", {44, 44}));
    // "transform.scale" scales both axes at once, which is the bounce we want.
    auto scale = platform::Animation::basic("transform.scale");
    scale->fromValue = 1.5;
    scale->toValue = 1.0;
    scale->duration = 1.0;
    scale->curve = platform::AnimationCurve::EaseIn;
    // Without keepsEnd the animation keeps its defaults. With it, the animation plays once and its
    // final frame stays on the button.
    if (keepsEnd) {
        scale->autoreverses = false;
        scale->repeatCount = 0;
        scale->removedOnCompletion = false;
    }
    button.addAnimation(scale, "scale");
}

std::shared_ptr<platform::Image> FeedActions::followImage(bool followed) {
    return platform::Image::named(followed ? "hall_focus2@2x" : "hall_focus1@2x", {44, 44});
}

std::string FeedActions::followText(bool followed, const std::string& userName) {
    return platform::Localization::shared().string(followed ? "label_has_followed" : "label_unfollow") + ": " +
           userName;
}

std::optional<std::size_t> FeedActions::rowOfFeed(const std::vector<std::shared_ptr<DBFeedItem>>& feeds,
                                                  const DBFeedItem& feed) {
    // A feed with no id matches no row, even rows whose ids are also empty. Null rows are skipped,
    // and the first row with a matching id wins.
    if (!feed.feedID) return std::nullopt;
    for (std::size_t row = 0; row < feeds.size(); ++row)
        if (feeds[row] && feeds[row]->feedID == feed.feedID) return row;
    return std::nullopt;
}

std::shared_ptr<ShareContentViewController> FeedActions::repostComposer(const DBFeedItem& feed) {
    auto composer = ShareContentViewController::initWithMD5(feed.musicID.value_or(""), feed.musicTitle.value_or(""),
                                                           feed.musicArtist.value_or(""));
    // A feed that is itself a repost points ffid at its original feed. Otherwise ffid is the
    // feed's own id. pfid is always the feed being reposted.
    composer->setFfid(feed.originalFeedID ? feed.originalFeedID : feed.feedID);
    composer->setPfid(feed.feedID);
    return composer;
}

void FeedActions::repostFromList(const std::shared_ptr<DBFeedItem>& feed, std::optional<platform::IndexPath> row,
                                 std::weak_ptr<ShareContentDelegate> delegate, const std::function<void()>& goToLogin) {
    // The login check comes before the null-feed check, so a signed-out tap always leads to login.
    if (!signedInUser()) {
        goToLogin();
        return;
    }
    if (!feed) return;
    auto composer = repostComposer(*feed);
    composer->setDelegate(std::move(delegate));
    composer->setIndexpath(row);
    VLController::sharedInstance().pushViewController(composer);
}
