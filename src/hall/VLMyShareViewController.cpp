/*
 * Shows one user's shared feeds in a table, pages them from the web service and handles every
 * action a feed row reports. initWithUserID builds the screen and registers it as the click
 * delegate of its HallTableViewDelegate. That list also owns the feed vector and is the table's
 * data source and delegate. loadView adds pull-to-refresh views: the header loads the first page,
 * and the footer asks for the page after the last loaded feed's id. Network callbacks hold only
 * weak pointers to the screen, and actions that finish later find their feed's row again by id.
 */
#include "hall/VLMyShareViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/UnreadableAnswer.h"
#include "hall/FeedActions.h"
#include "hall/FeedCommentViewController.h"
#include "hall/FeedTracks.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/VelmoPlayer.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "kit/VLController.h"
#include "services/UserInfoNotification.h"

using platform::Rect;

namespace {

// Looks a key up in the shared localization table; used for the own list's title.
std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

// The delegate is set here, not in the constructor, because a weak pointer to the screen needs the
// shared_ptr that make_shared only returns after construction.
std::shared_ptr<VLMyShareViewController> VLMyShareViewController::initWithUserID(std::string userID,
                                                                                 std::string userName) {
    auto screen = std::make_shared<VLMyShareViewController>(std::move(userID), std::move(userName));
    screen->list_->setFeedClickDelegate(std::weak_ptr<FeedClickDelegate>(screen));
    return screen;
}

// Decides once whether this is the signed-in user's own list. own_ picks the list type, title,
// request path and source tag: user "42" seen by someone else gets source "src_user_zone_42". With
// nobody signed in, own_ stays false.
VLMyShareViewController::VLMyShareViewController(std::string userID, std::string userName)
    : userID_(std::move(userID)), userName_(std::move(userName)) {
    auto user = FeedActions::signedInUser();
    own_ = user && user->userID == userID_;
    list_ = HallTableViewDelegate::initWithType(own_ ? HallTableViewDelegate::kTypeMine : HallTableViewDelegate::kTypeOther,
                                                {}, own_ ? std::string(kOwnSource) : "src_user_zone_" + userID_);
}

// The header and footer are created by loadView; if the view never loaded, both are null and
// nothing is freed.
VLMyShareViewController::~VLMyShareViewController() {
    if (header_) header_->free();
    if (footer_) footer_->free();
}

// shared_from_this yields the base type; the cast lets weak pointers and delegate registrations
// name this class. It is valid only once a shared_ptr owns the screen, as initWithUserID ensures.
std::shared_ptr<VLMyShareViewController> VLMyShareViewController::self() {
    return std::static_pointer_cast<VLMyShareViewController>(shared_from_this());
}

void VLMyShareViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(own_ ? localized("personal_my_share") : userName_);
    const double height = platform::Device::screenHeight();
    // The table starts below the navigation bar and fills the rest of the screen height, with a
    // fixed width of 320.
    table_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, 320, height - kNavBarHeight));
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table_->setAlwaysBounceVertical(true);
    // The table holds only weak pointers to list_, which this screen keeps alive.
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(list_));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(list_));
    view()->addSubview(table_);

    // The refresh blocks capture a weak pointer, so the views that own them don't keep the screen
    // alive.
    std::weak_ptr<VLMyShareViewController> weak = self();
    header_ = platform::construct<QeRefreshHeaderView>(std::string(kPageName));
    header_->setScrollView(table_);
    // A pull from the top starts over with no max id, which getFeedData sends as "0".
    header_->setBeginRefreshingBlock([weak](QeRefreshBaseView& v) {
        if (auto screen = weak.lock()) screen->getFeedData(v, std::nullopt);
    });
    footer_ = platform::construct<QeRefreshFooterView>();
    footer_->setScrollView(table_);
    // A pull from the bottom asks for feeds after the last loaded one. With an empty list, or a
    // last feed without an id, it sends "0", the same as a first-page request.
    footer_->setBeginRefreshingBlock([weak](QeRefreshBaseView& v) {
        auto screen = weak.lock();
        if (!screen) return;
        const auto& feeds = screen->list_->feeds();
        screen->getFeedData(v, feeds.empty() ? std::string("0") : feeds.back()->feedID.value_or("0"));
    });
    // The table is added after the base view is set up, so the navigation bar is brought back in
    // front of it.
    bringNavBarToFront();
    // The first page is requested as soon as the view exists; header_ must already have its scroll
    // view and block.
    header_->beginRefreshing();
}

void VLMyShareViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    // Redraws the rows from the current feed objects whenever the screen comes back; table_ is
    // null until loadView has run.
    if (table_) table_->reloadData();
}

void VLMyShareViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    // Drops any page request still running; if its error callback then gets the cancellation code,
    // it shows no toast.
    if (feedOperation_) feedOperation_->cancel();
    feedOperation_.reset();
}

void VLMyShareViewController::toast(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

// Does nothing when no login handler is registered with AppServices.
void VLMyShareViewController::goToLogin() {
    if (AppServices::shared().goToLogin) AppServices::shared().goToLogin(shared_from_this());
}

// Rows outside the loaded feeds are ignored, so a negative or stale row never reaches the table.
void VLMyShareViewController::reloadRow(int row) {
    if (row >= 0 && std::size_t(row) < list_->feeds().size())
        table_->reloadRows({platform::IndexPath{0, row}}, false);
}

// --- pages ---------------------------------------------------------------------------

void VLMyShareViewController::getFeedData(QeRefreshBaseView& view, std::optional<std::string> maxId) {
    // An absent max id becomes "0", the value a first page is requested with.
    const std::string max = maxId.value_or("0");
    auto user = FeedActions::signedInUser();
    // Without a signed-in user, uid and token are sent empty.
    const std::string uid = user ? user->userID : std::string();
    const std::string token = user ? user->token : std::string();
    std::string url;
    HttpUtils::Params form;
    // The own list and another user's list use different paths. Both ask for 20 feeds after max;
    // the other-user request also names the viewed user as obj_uid, in both query and form.
    if (own_) {
        url = AppSettings::webApiUrl(kMyFeedsPath) + "?" +
              HttpUtils::queryString({{"token", token}, {"max_id", max}, {"count", "20"}, {"type", "myself"}});
        form = {{"uid", uid}};
    } else {
        url = AppSettings::webApiUrl(kSomeoneFeedsPath) + "?" +
              HttpUtils::queryString({{"obj_uid", userID_}, {"token", token}, {"max_id", max}, {"count", "20"}});
        form = {{"uid", uid}, {"obj_uid", userID_}};
    }
    // Decided before the request: a header refresh replaces the list, while a footer refresh may
    // append to it.
    const bool fromHeader = dynamic_cast<QeRefreshHeaderView*>(&view) != nullptr;
    std::weak_ptr<VLMyShareViewController> weak = self();
    // The view must already be owned by a shared_ptr for shared_from_this to succeed.
    std::weak_ptr<QeRefreshBaseView> weakView = std::static_pointer_cast<QeRefreshBaseView>(view.shared_from_this());
    // Only one page request is kept: starting a new pull cancels the one before it.
    if (feedOperation_) feedOperation_->cancel();
    feedOperation_ = HttpUtils::doPost(
        url, form,
        [weak, weakView, fromHeader](const std::string& bytes) {
            // The spinner stops first on every answer, even when the screen is gone or the answer
            // is unusable.
            if (auto v = weakView.lock()) v->endRefreshing();
            auto screen = weak.lock();
            if (!screen) return;
            auto root = ApiAnswer::decode(bytes);
            // Bytes that don't decode get the generic unreadable-answer toast.
            if (root.is_discarded()) {
                screen->toast(UnreadableAnswer::text());
                return;
            }
            // A page arrives as a JSON array. An object is a status answer, which only matters
            // when it says the user is signed out.
            if (root.is_object()) {
                if (ApiAnswer::parse(bytes).kind == ApiAnswer::Kind::NotLogin) screen->goToLogin();
                return;
            }
            if (!root.is_array()) return;
            auto feeds = JsonUtils::parseFeedArrayFromDataV1(bytes);
            // An empty page leaves the list untouched, even on a header refresh.
            if (feeds.empty()) return;
            auto& list = screen->list_->feeds();
            // A header page replaces the list. A footer page is appended unless fewer than two
            // feeds are loaded, in which case it replaces them too. For example, 20 loaded plus a
            // footer page of 20 gives 40, but 1 loaded plus a page of 20 gives 20.
            if (list.size() < 2 || fromHeader)
                list = feeds;
            else
                list.insert(list.end(), feeds.begin(), feeds.end());
            screen->table_->reloadData();
        },
        [weak, weakView](const platform::Error& error) {
            if (auto v = weakView.lock()) v->endRefreshing();
            auto screen = weak.lock();
            // Cancelled requests end silently; other failures show the platform's error text.
            if (screen && error.code != platform::kURLErrorCancelled) screen->toast(error.localizedDescription);
        });
}

// Tracks carry the list's source, which onPlayClicked compares with the player's current track.
std::shared_ptr<Track> VLMyShareViewController::trackFromDBFeedItem(const DBFeedItem& feed) const {
    return FeedTracks::trackFromDBFeedItem(feed, list_->source());
}

// The playlist is built from all loaded feeds and the given row.
std::shared_ptr<TrackList> VLMyShareViewController::buildTrackList(long index) const {
    return FeedTracks::buildTrackList(list_->feeds(), index, list_->source());
}

// --- row actions -----------------------------------------------------------------------

std::shared_ptr<platform::ImageView> VLMyShareViewController::cellImage(int row, int which) const {
    // which picks the photo: 0 is the feed's user, 1 the original poster, any other value the
    // commenter's photo. If the table gives no cell of this type for the row, the result is null.
    auto cell = std::dynamic_pointer_cast<HallTableViewCell>(table_->cellForRow(platform::IndexPath{0, row}));
    if (!cell) return nullptr;
    return which == 0 ? cell->userPhoto : which == 1 ? cell->transPhoto : cell->victorPhoto2;
}

void VLMyShareViewController::onUserPhotoClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    // The button's tag holds its row; without a sender, row -1 finds no cell. The cell's current
    // image is passed on, or null when there is none.
    auto image = cellImage(sender ? sender->tag() : -1, 0);
    AppServices::shared().openUserZone(feed->userName.value_or(""), feed->userID.value_or(""),
                                       image ? image->image() : nullptr, feed->followed);
}

void VLMyShareViewController::onTransPhotoClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    auto image = cellImage(sender ? sender->tag() : -1, 1);
    // Opens the original poster's page, passing no follow state.
    AppServices::shared().openUserZone(feed->originalUserName.value_or(""), feed->originalUserID.value_or(""),
                                       image ? image->image() : nullptr, std::nullopt);
}

void VLMyShareViewController::onVictorPhotoClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    auto image = cellImage(sender ? sender->tag() : -1, 2);
    AppServices::shared().openUserZone(feed->commentUserName.value_or(""), feed->commentUserID.value_or(""),
                                       image ? image->image() : nullptr, std::nullopt);
}

void VLMyShareViewController::onFeedCollectClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    // Signed-out users are sent to login and nothing is posted.
    auto user = FeedActions::signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    AnalyticsUtils::event("feed_collect");
    // The state before the tap decides what a success means.
    const bool wasCollected = feed->collected;
    const std::string url = FeedActions::collectUrl(*user, *feed);
    std::weak_ptr<VLMyShareViewController> weak = self();
    HttpUtils::doPost(
        url, {{"uid", user->userID}},
        [weak, feed, sender, wasCollected](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            auto answer = ApiAnswer::parse(bytes);
            if (answer.kind == ApiAnswer::Kind::NotLogin) screen->goToLogin();
            // After the login check, any answer that isn't ok stops here.
            if (!answer.ok()) return;
            auto& feeds = screen->list_->feeds();
            // The feed's row now, found by id: a page loaded meanwhile may have
            // moved it or put a new record of it in its place.
            auto row = FeedActions::rowOfFeed(feeds, *feed);
            if (wasCollected) {
                // An uncollected feed leaves this list.
                if (row) {
                    // The feed leaves the vector before deleteRows, so the row count the data
                    // source reports already matches.
                    feeds.erase(feeds.begin() + std::ptrdiff_t(*row));
                    screen->table_->deleteRows({platform::IndexPath{0, int(*row)}}, true);
                }
                // A full reload follows even when the feed was no longer listed.
                screen->table_->reloadData();
                return;
            }
            // When the feed is no longer listed, the captured object is still marked, so other
            // holders of it see the change.
            auto target = row ? feeds[*row] : feed;
            // A feed already marked is not counted a second time.
            if (!target->collected) {
                target->collected = true;
                target->totalCollected += 1;
            }
            if (!row) return;
            // The tapped button is redrawn only when its tag still equals the feed's current row.
            if (sender && sender->tag() == int(*row)) FeedActions::showCollected(*sender, false);
            screen->table_->reloadRows({platform::IndexPath{0, int(*row)}}, true);
        },
        [weak](const platform::Error& error) {
            if (auto screen = weak.lock(); screen && error.code != platform::kURLErrorCancelled)
                screen->toast(error.localizedDescription);
        });
}

void VLMyShareViewController::onUserFollowClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    auto user = FeedActions::signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    AnalyticsUtils::event("focus_user");
    // The button and the message change only once the service agreed.
    const bool wasFollowed = feed->followed;
    // The url depends on the state before the tap, so the request either follows or unfollows.
    const std::string url = FeedActions::followUrl(*user, wasFollowed);
    std::weak_ptr<VLMyShareViewController> weak = self();
    std::weak_ptr<platform::Button> weakSender = sender;
    HttpUtils::doPost(
        url, {{"uid", user->userID}, {"obj_uid", feed->userID.value_or("")}},
        [weak, weakSender, feed, wasFollowed](const std::string& bytes) {
            auto answer = ApiAnswer::parse(bytes);
            // Success needs an ok answer and the message "success". Then user-info listeners are
            // told and the flag flips, even if the screen is gone.
            if (answer.ok() && answer.msg == "success") {
                platform::NotificationCenter::defaultCenter().post(kNotificationUpdateUserInfo);
                feed->followed = !wasFollowed;
                auto screen = weak.lock();
                if (!screen) return;
                screen->toast(FeedActions::followText(feed->followed, feed->userName.value_or("")));
                auto sender = weakSender.lock();
                auto row = FeedActions::rowOfFeed(screen->list_->feeds(), *feed);
                // As with collect, the button image changes only while its tag still points to
                // this feed's row.
                if (sender && row && int(*row) == sender->tag())
                    sender->setImage(FeedActions::followImage(feed->followed));
            } else if (answer.kind == ApiAnswer::Kind::NotLogin) {
                if (auto screen = weak.lock()) screen->goToLogin();
            }
        },
        [weak](const platform::Error& error) {
            if (auto screen = weak.lock(); screen && error.code != platform::kURLErrorCancelled)
                screen->toast(error.localizedDescription);
        });
}

// Delete taps do nothing on this screen.
void VLMyShareViewController::onFeedDeleteClicked(HallTableViewDelegate&, const Feed&, const Sender&) {}

void VLMyShareViewController::onShareClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    AnalyticsUtils::event("feed_share");
    // The menu shows only when a share handler is registered; the feed is stored either way.
    if (AppServices::shared().showShareMenu)
        AppServices::shared().showShareMenu(shared_from_this(), feed->musicID.value_or(""),
                                            feed->musicTitle.value_or(""), feed->musicArtist.value_or(""),
                                            std::weak_ptr<VLShareMenuDelegate>(self()));
    // The feed and its row are kept for the share callbacks that follow; without a sender, row 0
    // is kept.
    shareFeed_ = feed;
    shareIndexPath_ = platform::IndexPath{0, sender ? sender->tag() : 0};
}

void VLMyShareViewController::onPlayClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    AnalyticsUtils::event("feed_listen");
    auto player = AppServices::shared().player ? AppServices::shared().player() : nullptr;
    // Without a player provider or a sender, nothing happens.
    if (!player || !sender) return;
    // The sender's tag is both the row and the playlist index.
    const int row = sender->tag();
    auto current = player->track();
    // True when the current track was tagged with this list's source, e.g. "src_personal" for any
    // own-list screen.
    const bool sameSource = current && current->source() && *current->source() == list_->source();
    // start captures by reference and is called only within this method. It replaces the playlist
    // with all loaded feeds from row on and counts one more listen on the feed.
    auto start = [&] {
        player->stop();
        player->setPlaylist(buildTrackList(row)->tracks(), row);
        player->play();
        feed->totalListened += 1;
    };
    // When nothing is playing and the current track comes from elsewhere or is absent, this row's
    // playlist starts at once and no rows are reloaded.
    if (!player->isPlaying() && !sameSource) {
        start();
        sender->setImage(platform::Image::named("hall_play@2x", {48, 48}));
        curPlayingRow_ = row;
        return;
    }
    // The tapped feed is the current track, so the tap toggles pause and play and swaps the button
    // image.
    if (Track::equal(current, trackFromDBFeedItem(*feed))) {
        if (player->isPlaying()) {
            player->pause();
            sender->setImage(platform::Image::named("hall_pause@2x", {48, 48}));
        } else {
            player->play();
            sender->setImage(platform::Image::named("hall_play@2x", {48, 48}));
            curPlayingRow_ = row;
        }
        return;
    }
    // A different track is current: this row starts, and both it and the row last marked as
    // playing are reloaded so their buttons redraw.
    start();
    std::vector<platform::IndexPath> rows{platform::IndexPath{0, row}};
    // The old row is added only when it differs from this row and still lies within the loaded
    // feeds.
    if (curPlayingRow_ != row && std::size_t(curPlayingRow_) < list_->feeds().size())
        rows.push_back(platform::IndexPath{0, curPlayingRow_});
    table_->reloadRows(rows, false);
    curPlayingRow_ = row;
}

void VLMyShareViewController::onArtworkClicked(HallTableViewDelegate&, const Feed&, const Sender& sender) {
    // Posts the playlist built from the tapped row, or from row 0 without a sender, to listeners
    // of the music player notification.
    platform::NotificationCenter::defaultCenter().post("kNotificationShowMusicPlayer",
                                                       buildTrackList(sender ? sender->tag() : 0));
}

void VLMyShareViewController::onCommentClicked(HallTableViewDelegate&, const Feed& feed, const Sender& sender) {
    AnalyticsUtils::event("feed_comment");
    const int row = sender ? sender->tag() : 0;
    auto page = std::make_shared<FeedCommentViewController>();
    page->setTrackList(buildTrackList(row));
    page->setDelegate(std::weak_ptr<FeedCommentDelegate>(self()));
    page->setFeed(feed);
    // The row travels with the page and comes back in feedCommentComplete, which looks the feed up
    // by id anyway.
    page->setIndexpath(platform::IndexPath{0, row});
    // The list's tracks carry its source; the page's own track must match.
    page->setSource(list_->source());
    VLController::sharedInstance().pushViewController(page);
}

// --- share pop-up, composer, feed page ----------------------------------------------------

void VLMyShareViewController::onShareSuccess() {
    // Hands the screen, its toast method and a localization key to FeedActions::toastLater.
    FeedActions::toastLater(self(), &VLMyShareViewController::toast, "label_publish_success");
}

void VLMyShareViewController::onShareError() {
    FeedActions::toastLater(self(), &VLMyShareViewController::toast, "label_publish_fail");
}

void VLMyShareViewController::onShareCancel() {}

void VLMyShareViewController::onShareToZorvek() {
    // Reposts the feed and row stored by onShareClicked, with this screen as the
    // ShareContentDelegate.
    FeedActions::repostFromList(shareFeed_, shareIndexPath_, std::weak_ptr<ShareContentDelegate>(self()),
                                [this] { goToLogin(); });
}

void VLMyShareViewController::shareCompleteWithIndexPath(std::optional<platform::IndexPath> indexpath) {
    // By the shared feed's id: a reload since the composer opened may have
    // moved its row.
    if (!indexpath || !shareFeed_) return;
    auto row = FeedActions::rowOfFeed(list_->feeds(), *shareFeed_);
    if (!row) return;
    // The share is counted on the listed record, which after a reload may be a different object
    // from shareFeed_.
    list_->feeds()[*row]->totalShared += 1;
    reloadRow(int(*row));
}

void VLMyShareViewController::feedCommentComplete(const std::shared_ptr<DBFeedItem>& feed,
                                                  std::optional<platform::IndexPath> indexpath) {
    if (!indexpath || !feed) return;
    // Nothing is counted here; the row is only redrawn from the listed feed.
    if (auto row = FeedActions::rowOfFeed(list_->feeds(), *feed)) reloadRow(int(*row));
}
