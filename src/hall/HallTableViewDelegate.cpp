/*
 * Measures and fills feed cards for a table and sends their taps to a weakly held screen.
 * cellForRow wires each new cell once and then has fillCell lay it out for its feed. heightForFeed
 * must add up the same offsets fillCell uses, or cards and rows stop matching. Each button's tag
 * holds its row, which forward and the player observer use to find the feed again in the shared
 * list.
 */
#include "hall/HallTableViewDelegate.h"

#include <cstdlib>

#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Painter.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "services/AppServices.h"

using platform::Rect;

namespace {

// Vertical space the repost line adds. It is also the gap between the 94 and 70 base heights in
// heightForFeed, so the two must change together.
constexpr double kRepostOffset = 24;
// Measuring font for the feed text; the row heights only fit if the description label draws in
// this same font.
const platform::Font kTextFont = platform::Font::system(12);

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

std::shared_ptr<platform::Image> photoPlaceholder() { return platform::Image::named("common_photo@2x.jpg", {44, 44}); }

void setFrameY(const std::shared_ptr<platform::View>& view, double y, std::optional<double> height = std::nullopt) {
    auto f = view->frame();
    f.origin.y = y;
    if (height) f.size.height = *height;
    view->setFrame(f);
}

}  // namespace

// Creates the list inside a shared_ptr, which wire needs: without it weak_from_this is empty, and
// no tap or player change would reach the list.
std::shared_ptr<HallTableViewDelegate> HallTableViewDelegate::initWithType(unsigned type,
                                                                           std::weak_ptr<FeedClickDelegate> delegate,
                                                                           std::string source) {
    return std::make_shared<HallTableViewDelegate>(type, std::move(delegate), std::move(source));
}

HallTableViewDelegate::HallTableViewDelegate(unsigned type, std::weak_ptr<FeedClickDelegate> delegate,
                                             std::string source)
    : type_(type), feedClickDelegate_(std::move(delegate)), source_(std::move(source)) {}

// Wraps the text at the cell's 284-point text width. fillCell and heightForFeed both call this, so
// they get the same value.
double HallTableViewDelegate::textHeight(const DBFeedItem& feed) {
    if (!hasText(feed.content)) return 0;
    return platform::measureText(*feed.content, kTextFont, HallTableViewCell::kTextWidth, 0,
                                 platform::kTallestMeasuredText)
        .height;
}

// Adds the row's parts from top to bottom. Example: a repost (94), 30 points of text (+33), the
// cover (+220), a comment preview (+110) and the bar (+32) give 489; fillCell makes that card 479,
// leaving 10 points below each card.
double HallTableViewDelegate::heightForFeed(const DBFeedItem& feed) {
    double height = feed.originalFeedID ? 94 : 70;
    if (hasText(feed.content)) height += textHeight(feed) + 3;
    height += HallTableViewCell::kCoverHeight;
    if (feed.commentID) height += HallTableViewCell::kPreviewHeight;
    return height + HallTableViewCell::kBarHeight;
}

int HallTableViewDelegate::numberOfRows(platform::TableView&, int) { return int(feeds_->size()); }

std::optional<double> HallTableViewDelegate::heightForRow(platform::TableView&, platform::IndexPath path) {
    if (path.row < 0 || std::size_t(path.row) >= feeds_->size()) return 0.0;
    return heightForFeed(*(*feeds_)[std::size_t(path.row)]);
}

std::shared_ptr<platform::TableViewCell> HallTableViewDelegate::cellForRow(platform::TableView& table,
                                                                           platform::IndexPath path) {
    // A reused cell comes back already wired. Only a freshly made cell gets its actions and player
    // observer, so reuse never adds a second handler.
    auto cell = std::dynamic_pointer_cast<HallTableViewCell>(table.dequeueReusableCell(HallTableViewCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<HallTableViewCell>();
        wire(*cell);
    }
    if (path.row >= 0 && std::size_t(path.row) < feeds_->size()) fillCell(*cell, *(*feeds_)[std::size_t(path.row)], path.row);
    return cell;
}

void HallTableViewDelegate::fillCell(HallTableViewCell& cell, const DBFeedItem& feed, int row) const {
    // A reused cell may still carry another row's tags, so every fill rewrites them.
    for (const auto& button : {cell.photoBtn, cell.moreBtn, cell.markBtn, cell.shareBtn, cell.transPhotoBtn,
                               cell.victorPhotoBtn, cell.play, cell.coverBtn, cell.transNameBtn, cell.focus,
                               cell.deleteBtn})
        button->setTag(row);

    showPlayMarker(cell, feed);

    // a, b and c are the heights added by the repost line, the text and the comment preview; every
    // later y is 60 or 280 plus these.
    double a = 0;
    if (feed.originalFeedID) {
        cell.transView->setHidden(false);
        PixwellImageViewLoader::setImageWithURL(cell.transPhoto, feed.originalIconUrl.value_or(""), photoPlaceholder());
        cell.setAttributedTransName(feed.originalUserName.value_or(""));
        setFrameY(cell.transView, 56);
        a = kRepostOffset;
    } else {
        cell.transView->setHidden(true);
    }

    double b = 0;
    if (hasText(feed.content)) {
        double h = textHeight(feed);
        cell.description->setHidden(false);
        cell.description->setText(*feed.content);
        // The label gets the measured height plus 3, the same 3 that heightForFeed adds.
        setFrameY(cell.description, 60 + a, h + 3);
        b = h + 3;
    } else {
        cell.description->setHidden(true);
    }
    setFrameY(cell.coverView, 60 + a + b);

    double c = 0;
    if (feed.commentID) {
        cell.victorContent->setHidden(false);
        // 280 is 60 plus the 220-point cover, so the preview starts right under the cover; the
        // card's 312 below is 280 plus the 32-point bar.
        setFrameY(cell.victorContent, 280 + a + b, HallTableViewCell::kPreviewHeight);
        cell.victorDes2->setText(feed.commentContent.value_or(""));
        cell.victorSupport2->setText(feed.commentScore.value_or(""));
        PixwellImageViewLoader::setImageWithURL(cell.victorPhoto2, feed.commentIconUrl.value_or(""), photoPlaceholder());
        cell.victorName2->setText(feed.commentUserName.value_or(""));
        c = HallTableViewCell::kPreviewHeight;
    } else {
        cell.victorContent->setHidden(true);
    }
    setFrameY(cell.moreBtn, 280 + a + b + c);
    auto card = cell.borderView->frame();
    card.size.height = 312 + a + b + c;
    cell.borderView->setFrame(card);

    cell.numPlay->setText(std::to_string(feed.totalListened));
    cell.numMark->setText(std::to_string(feed.totalCollected));
    cell.numShare->setText(std::to_string(feed.totalShared));
    // postTime is a text timestamp; atof turns a missing or unparsable value into 0.
    cell.userTime->setText(TimeUtils::changeTimeStampToAutoStyle1Time(std::atof(feed.postTime.value_or("0").c_str())));
    cell.markBtn->setImage(platform::Image::named(feed.collected ? "hall_mark2@2x" : "hall_mark@2x", {44, 44}));
    cell.userName->setText(feed.userName.value_or(""));
    PixwellImageViewLoader::setImageWithURL(cell.userPhoto, feed.iconUrl.value_or(""), photoPlaceholder());

    // currentUser is called only when it is set. With no user, me stays empty and no feed counts
    // as one's own.
    std::optional<std::string> me;
    if (AppServices::shared().currentUser)
        if (auto user = AppServices::shared().currentUser()) me = user->userID;
    // The follow button is hidden on one's own feeds and in every list of type kTypeOther.
    if ((me && feed.userID && *me == *feed.userID) || type_ == kTypeOther) {
        cell.focus->setHidden(true);
    } else {
        cell.focus->setHidden(false);
        if (feed.followed) {
            cell.focus->setImage(platform::Image::named("hall_focus2@2x", {44, 44}));
        } else {
            cell.focus->setUserInteractionEnabled(true);
            cell.focus->setImage(platform::Image::named("hall_focus1@2x", {44, 44}));
        }
    }
    cell.deleteBtn->setHidden(true);

    cell.songName->setText(feed.musicTitle.value_or(""));
    cell.singerName->setText(feed.musicArtist.value_or(""));
    PixwellImageViewLoader::setImageWithURL(cell.cover, feed.musicArtwork.value_or(""),
                                            platform::Image::named("music_album_default1.jpg", {284, 204}));

    // Icon and count stand centred in the 300-point bar.
    cell.numDiscuss->setText(TimeUtils::formatCount(platform::Localization::shared().string("label_total_comment"),
                                                    feed.totalComments));
    double w = platform::measureText(cell.numDiscuss->text(), platform::Font::system(12)).width;
    // The icon is 16 wide with 4 points before the count, hence w + 20. Example: a 60-point count
    // gives x = 110, with the icon at 110 and the count at 130.
    double x = 150 - (w + 20) / 2;
    cell.moreIcon->setFrame(Rect(x, 9, 16, 14));
    cell.numDiscuss->setFrame(Rect(x + 20, 0, w + 2, HallTableViewCell::kBarHeight));
}

// A paused or stopped song is not shown as playing: the button says what a
// tap on it will do, as every other view of the player does.
void HallTableViewDelegate::showPlayMarker(HallTableViewCell& cell, const DBFeedItem& feed) const {
    bool marked = false;
    // The player callable may be unset. The track must come from this list's source and carry this
    // feed's id, so the same song played from another list or another feed leaves this card
    // unmarked.
    if (auto player = AppServices::shared().player ? AppServices::shared().player() : nullptr)
        if (auto track = player->track(); track && player->isOnItsWayToPlay())
            marked = track->source() && *track->source() == source_ && track->fid() && feed.feedID &&
                     *track->fid() == *feed.feedID;
    cell.play->setImage(platform::Image::named(marked ? "hall_play@2x" : "hall_pause@2x", {48, 48}));
}

void HallTableViewDelegate::wire(HallTableViewCell& cell) {
    // The closures hold both the list and the cell weakly, so the observer keeps neither alive.
    std::weak_ptr<HallTableViewDelegate> weak = weak_from_this();
    // The card follows the player whoever changes it (another card, the song
    // screen, the desktop's media keys, the sleep timer, the stream's end).
    std::weak_ptr<platform::View> weakCell = cell.shared_from_this();
    cell.playerObserver = platform::NotificationCenter::defaultCenter().addObserver(
        VelmoPlayer::kPlayStateChangedNotification, [weak, weakCell](const platform::Notification&) {
            auto list = weak.lock();
            auto card = std::static_pointer_cast<HallTableViewCell>(weakCell.lock());
            if (!list || !card) return;
            // The cell may have been reused since it was wired, so the row is read from the play
            // button's tag when the notice arrives, not captured.
            int row = card->play->tag();
            if (row < 0 || std::size_t(row) >= list->feeds().size()) return;
            list->showPlayMarker(*card, *list->feeds()[std::size_t(row)]);
        });
    // The row is not captured here; forward reads it from the sender's tag on each tap.
    auto connect = [weak](const std::shared_ptr<platform::Button>& button, Action action) {
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, action](const std::shared_ptr<platform::Control>& c) {
            if (auto list = weak.lock()) list->forward(action, std::dynamic_pointer_cast<platform::Button>(c));
        });
    };
    connect(cell.photoBtn, Action::UserPhoto);
    connect(cell.moreBtn, Action::Comment);
    connect(cell.markBtn, Action::Collect);
    connect(cell.shareBtn, Action::Share);
    connect(cell.transPhotoBtn, Action::TransPhoto);
    connect(cell.victorPhotoBtn, Action::VictorPhoto);
    connect(cell.play, Action::Play);
    connect(cell.coverBtn, Action::Artwork);
    connect(cell.transNameBtn, Action::TransPhoto);
    connect(cell.focus, Action::Follow);
    connect(cell.deleteBtn, Action::Delete);
}

// Drops the tap when the sender is missing, its row is outside the list, or the screen is gone.
void HallTableViewDelegate::forward(Action action, const std::shared_ptr<platform::Button>& sender) {
    if (!sender) return;
    int row = sender->tag();
    if (row < 0 || std::size_t(row) >= feeds_->size()) return;
    auto listener = feedClickDelegate_.lock();
    if (!listener) return;
    auto feed = (*feeds_)[std::size_t(row)];
    switch (action) {
        case Action::UserPhoto: listener->onUserPhotoClicked(*this, feed, sender); break;
        case Action::TransPhoto: listener->onTransPhotoClicked(*this, feed, sender); break;
        case Action::VictorPhoto: listener->onVictorPhotoClicked(*this, feed, sender); break;
        case Action::Collect: listener->onFeedCollectClicked(*this, feed, sender); break;
        case Action::Follow: listener->onUserFollowClicked(*this, feed, sender); break;
        case Action::Delete: listener->onFeedDeleteClicked(*this, feed, sender); break;
        case Action::Share: listener->onShareClicked(*this, feed, sender); break;
        case Action::Play: listener->onPlayClicked(*this, feed, sender); break;
        case Action::Artwork: listener->onArtworkClicked(*this, feed, sender); break;
        case Action::Comment: listener->onCommentClicked(*this, feed, sender); break;
    }
}
