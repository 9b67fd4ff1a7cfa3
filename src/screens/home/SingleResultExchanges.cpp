// The song screen's exchanges about its song: the social counts with the
// user's collect state, the problem report, and (international layout) the
// store search and the affiliate buy link.
#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/NullReplacement.h"
#include "common/StoreSearchAddress.h"
#include "common/UnreadableAnswer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/Localization.h"
#include "records/FavoriteItem.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleFeedView.h"
#include "screens/home/SingleResultViewController.h"
#include "services/AppServices.h"
#include "storage/FavoriteChangeLog.h"
#include "storage/SocialDatabase.h"

namespace {

// Cancelled requests are told apart so that they produce no message.
bool isCancellation(const platform::Error& error) { return error.code == platform::kURLErrorCancelled; }

// Appends a slash only when one is missing. For example, "a" becomes "a/", "a/" stays the same and
// an empty string stays empty.
std::string withTrailingSlash(std::string base) {
    if (!base.empty() && base.back() != '/') base.push_back('/');
    return base;
}

// These are indexed by the report row's tag: 0 picture, 1 playback, 2 lyric.
const char* const kReportTypes[] = {"pic", "listen", "lyric"};

}  // namespace

// --- social counts -------------------------------------------------------------------

void SingleResultViewController::loadStatisticsInfo() {
    if (!curTrack_) return;
    auto user = AppServices::shared().currentUser();
    // The Chinese layout asks only for a signed-in user. Other layouts also ask without a user,
    // sending an empty uid and token.
    if (!user && chinese_) return;
    const std::string uid = user ? user->userID : "";
    const std::string token = user ? user->token : "";
    const std::string url = AppSettings::webApiUrl(kSongSnsPath) + "?" +
                            HttpUtils::queryString({{"md5sum", curTrack_->md5sum().value_or("")}, {"token", token}});
    // A newer request replaces the older one, so only the latest song's counts can arrive.
    if (countsRequest_) countsRequest_->cancel();
    auto weak = weakSelf();
    // The handle is filled in after doPost returns. Each callback then compares it with
    // countsRequest_ to tell whether it belongs to the latest request.
    auto handle = std::make_shared<HttpUtils::Handle>();
    auto track = curTrack_;
    // A like or unlike made while the counts are on their way is newer than
    // what they say of the song.
    const auto askedAt = FavoriteChangeLog::mark();
    countsRequest_ = HttpUtils::doPost(url, {{"uid", uid}}, [weak, handle, track, askedAt, uid](const std::string& bytes) {
        auto screen = weak.lock();
        // Counts of a song the screen no longer shows are dropped.
        if (!screen || screen->countsRequest_ != *handle) return;
        auto answer = platform::parseUntrustedJson(bytes);
        // A discarded value means the bytes could not be parsed at all.
        if (answer.is_discarded()) {
            // The counts shown so far stay.
            screen->toast(UnreadableAnswer::text());
            return;
        }
        // An answer that parses but is not an object changes nothing and shows no message.
        if (!answer.is_object()) return;
        const int comments = integerForKey(answer, "total_comment");
        const int collects = integerForKey(answer, "total_collect");
        const int shares = integerForKey(answer, "total_share");
        const bool collected = boolForKey(answer, "isCollected");
        auto user = AppServices::shared().currentUser();
        // What the service said of the user it was asked for: another user
        // signed in since keeps his own favourites.
        if (user && user->userID == uid && user->socialDatabase && collected &&
            user->socialDatabase->getFavoriteStatus(track->md5sum()) == -1) {
            FavoriteItem item;
            item.md5sum = track->md5sum();
            item.name = track->title();
            item.artist = track->artist();
            item.timeline = "";
            // The service already holds this like, so the row is added as in sync rather than
            // waiting for upload as in collect. askedAt lets changes made after the request was
            // sent win.
            item.status = FavoriteItem::kStatusInSync;
            user->socialDatabase->addFavorites({std::make_shared<FavoriteItem>(item)}, askedAt);
        }
        // The counts are applied on the main queue. The screen is locked again there because it
        // may have gone in between.
        platform::DispatchQueue::main()->async([weak, comments, collects, shares] {
            auto screen = weak.lock();
            if (!screen) return;
            screen->numComment_ = comments;
            screen->numCollect_ = collects;
            screen->numShare_ = shares;
            screen->showCount(screen->numCommentLabel_, comments);
            screen->showCount(screen->numCollectLabel_, collects);
            screen->showCount(screen->numShareLabel_, shares);
            // The heart is the favourites' (which the answer may just have
            // joined), never the answer's own word on a song kept here.
            screen->showCollectState();
        });
    });
    *handle = countsRequest_;
}

// --- problem report ------------------------------------------------------------------

void SingleResultViewController::onReportButtonClicked() {
    // While the panel is open, a second tap does nothing.
    if (reportMaskButton_) return;
    auto root = view();
    auto weak = weakSelf();
    reportMaskButton_ = std::make_shared<platform::Button>(root->bounds());
    reportMaskButton_->setBackgroundColor(platform::Color::black());
    reportMaskButton_->setAlpha(0);
    reportMaskButton_->setTag(kReportMaskTag);
    // The mask closes the panel on touch-down, without waiting for the finger to lift.
    reportMaskButton_->addAction(platform::ControlEvent::TouchDown, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onReportMaskButtonClicked();
    });
    // The panel starts just below the screen's bottom edge and then slides up by its own height.
    const double bottom = platform::Device::screenHeight();
    feedView_ = platform::construct<SingleFeedView>(platform::Rect(0, bottom, 320, kReportPanelHeight));
    int tag = 0;
    // The tags follow the row order 0, 1, 2, which matches kReportTypes.
    for (const auto& button : {feedView_->firBtn(), feedView_->senBtn(), feedView_->thirBtn()}) {
        const int buttonTag = tag++;
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, buttonTag](const std::shared_ptr<platform::Control>&) {
            if (auto screen = weak.lock()) screen->feedBtnClick(buttonTag);
        });
    }
    // The mask goes in first, so the panel lies above it.
    root->addSubview(reportMaskButton_);
    root->addSubview(feedView_);
    auto mask = reportMaskButton_;
    auto panel = feedView_;
    platform::View::animate(0.3, [mask, panel, bottom] {
        mask->setAlpha(0.5);
        auto frame = panel->frame();
        panel->setFrame({frame.origin.x, bottom - kReportPanelHeight, frame.size.width, frame.size.height});
    });
}

void SingleResultViewController::onReportMaskButtonClicked() {
    if (!reportMaskButton_) return;
    // The fields are cleared at once, so a new panel can open while this one slides out. The local
    // copies keep the views alive until the completion removes them.
    auto mask = std::move(reportMaskButton_);
    auto panel = std::move(feedView_);
    reportMaskButton_.reset();
    feedView_.reset();
    platform::View::animate(
        0.3,
        [mask, panel] {
            mask->setAlpha(0);
            auto frame = panel->frame();
            panel->setFrame({frame.origin.x, frame.origin.y + kReportPanelHeight, frame.size.width, frame.size.height});
        },
        [mask, panel](bool) {
            mask->removeFromSuperview();
            panel->removeFromSuperview();
        });
}

void SingleResultViewController::feedBtnClick(int tag) {
    // The panel closes first, whatever the outcome of the checks below.
    onReportMaskButtonClicked();
    if (!curTrack_ || refuseLocalSong()) return;
    // This keeps the tag inside kReportTypes.
    if (tag < 0 || tag > 2) return;
    const std::string url =
        AppSettings::webApiUrl(kFeedbackPath) + "?" +
        HttpUtils::queryString({{"type", kReportTypes[tag]},
                                {"md5sum", curTrack_->md5sum().value_or("")},
                                {"uuid", ResultScreenServices::shared().deviceIdentifier()}});
    auto weak = weakSelf();
    reportRequest_ = HttpUtils::doPost(
        url, {},
        [weak](const std::string& bytes) {
            auto answer = platform::parseUntrustedJson(bytes);
            // Thanks are shown only when the answer is an object whose status is 1. Anything else
            // counts as a failed post.
            bool thanked = answer.is_object() && integerForKey(answer, "status") == 1;
            platform::DispatchQueue::main()->async([weak, thanked] {
                if (auto screen = weak.lock()) screen->toastKey(thanked ? "label_thank_feedback" : "label_post_failed");
            });
        },
        [weak](const platform::Error& error) {
            // A cancelled report says nothing.
            if (isCancellation(error)) return;
            std::string text = error.localizedDescription;
            platform::DispatchQueue::main()->async([weak, text] {
                if (auto screen = weak.lock()) screen->toast(text);
            });
        });
}

// --- store ---------------------------------------------------------------------------

void SingleResultViewController::getInfoFromItunes() {
    if (!curTrack_) return;
    const std::string url = storeSearchAddress(curTrack_->artist().value_or(""), curTrack_->title().value_or(""));
    if (storeSearch_) storeSearch_->cancel();
    // What a search for the previous song found is not this song's page.
    storeResult_.reset();
    trackViewUrl_.reset();
    if (storeButton_) {
        // The button is both hidden and fully transparent, so a later fade-in starts from clear.
        storeButton_->setHidden(true);
        storeButton_->setAlpha(0);
    }
    auto weak = weakSelf();
    // The handle works as in loadStatisticsInfo: a callback from a replaced search finds a
    // different storeSearch_ and does nothing.
    auto handle = std::make_shared<HttpUtils::Handle>();
    storeSearch_ = HttpUtils::doGetString(
        url,
        [weak, handle](const std::string& text) {
            auto screen = weak.lock();
            if (screen && screen->storeSearch_ == *handle) screen->finishGetInfoFromItunes(text);
        },
        [weak, handle](const platform::Error&) {
            auto screen = weak.lock();
            if (screen && screen->storeSearch_ == *handle) screen->failedGetInfoFromItunes();
        });
    *handle = storeSearch_;
    // The spinner is made once, centred on the cover, and hides itself when stopped. It is used
    // only when there is a cover view.
    if (coverImageView_) {
        if (!storeSpinner_) {
            storeSpinner_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicator::Style::White);
            storeSpinner_->setHidesWhenStopped(true);
            auto bounds = coverImageView_->bounds();
            storeSpinner_->setCenter({bounds.width() / 2, bounds.height() / 2});
            coverImageView_->addSubview(storeSpinner_);
        }
        storeSpinner_->startAnimating();
    }
}

void SingleResultViewController::finishGetInfoFromItunes(const std::string& answer) {
    if (storeSpinner_) storeSpinner_->stopAnimating();
    auto parsed = platform::parseUntrustedJson(answer);
    if (!parsed.is_object()) return;
    auto clean = dictionaryByReplacingNullsWithBlanks(parsed);
    // A result count of 0 leaves the button hidden.
    if (integerForKey(clean, "resultCount") == 0) return;
    auto results = clean.find("results");
    // Only an array whose first element is an object is used.
    if (results == clean.end() || !results->is_array() || results->empty() || !(*results)[0].is_object()) return;
    storeResult_ = (*results)[0];
    auto address = stringForKey(*storeResult_, "trackViewUrl");
    // The address is kept only when it is non-empty. A search with no address still keeps its
    // result but cannot be bought.
    if (!address.empty()) trackViewUrl_ = address;
    if (!storeButton_) return;
    storeButton_->setHidden(false);
    auto button = storeButton_;
    platform::View::animate(0.3, [button] { button->setAlpha(1); });
}

void SingleResultViewController::failedGetInfoFromItunes() {
    if (storeSpinner_) storeSpinner_->stopAnimating();
}

void SingleResultViewController::buyByItunes() {
    AnalyticsUtils::event("song_itunes");
    // trackViewUrl_ only decides whether a purchase can go ahead; the link itself is built from
    // the artist and the title.
    if (!trackViewUrl_ || !curTrack_) return;
    // The slash makes sure "Search.ashx" joins the base address as a path part, whether or not the
    // setting ends in "/".
    const std::string url = withTrailingSlash(AppSettings::value("service.store_affiliate")) + "Search.ashx?" +
                            HttpUtils::queryString({{"tsid", AppSettings::value("keys.store_affiliate_id")},
                                                    {"vendor", "iTunes"},
                                                    {"type", "Music"},
                                                    {"ArtistName", curTrack_->artist().value_or("")},
                                                    {"TrackName", curTrack_->title().value_or("")}});
    openReferralURL(url);
}

void SingleResultViewController::openReferralURL(const std::string& url) {
    // A resolution still running for an earlier tap is cancelled, so only the latest one opens a
    // page.
    if (storeResolver_) storeResolver_->cancel();
    auto weak = weakSelf();
    storeResolver_ = StoreLinkResolver::start(url, AppSettings::value(kStoreHostSetting), [weak](const std::string& page) {
        auto screen = weak.lock();
        if (!screen) return;
        // The page is remembered in openedStoreUrl_ even when no URL opener is set.
        screen->openedStoreUrl_ = page;
        if (auto open = AppServices::shared().openURL) open(page);
    });
}
