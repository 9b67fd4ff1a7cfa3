/*
 * Runs the feed page. The table header is a card built from feed_, with poster, text, cover, play
 * button and a strip of listen, collect and share counts. Below it is the comment list, with an
 * edit bar at the bottom of the screen. Comment lists arrive through CommentExchanges. Each
 * request is stamped with listGeneration_, so only the newest answer counts as read, and
 * sendGuard_ decides whether a send tap sends, waits or rereads the list first. sentText_ follows
 * one send so a lost answer can be settled from the next list. Observers are registered in
 * viewWillAppear and dropped in viewWillDisappear. The delegate gets the feed back on every
 * disappearance.
 */
#include "hall/FeedCommentViewController.h"

#include <algorithm>
#include <cstdlib>

#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "hall/CommentExchanges.h"
#include "hall/CommentRequests.h"
#include "hall/CommentRows.h"
#include "hall/CommentScreenEvents.h"
#include "hall/FeedActions.h"
#include "hall/FeedCommentCell.h"
#include "hall/FeedTracks.h"
#include "hall/ShareContentViewController.h"
#include "common/TextLimit.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Painter.h"
#include "player/VelmoPlayer.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

constexpr const char* kShowMusicPlayer = "kNotificationShowMusicPlayer";
// The bar is placed at the bottom of the screen. keyboardFrameChanged moves it to sit on top of
// the keyboard.
constexpr double kEditBarHeight = 50;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

std::shared_ptr<VelmoPlayer> sharedPlayer() {
    return AppServices::shared().player ? AppServices::shared().player() : nullptr;
}

// Missing or empty text gives 0, which hides the label. Otherwise the text is measured at the
// label's 284-point width and 14-point font, plus 5 points of slack.
double feedTextHeight(const DBFeedItem& feed) {
    if (!feed.content || feed.content->empty()) return 0;
    return platform::measureText(*feed.content, platform::Font::system(14), 284).height + 5;
}

}  // namespace

FeedCommentViewController::~FeedCommentViewController() { CommentExchanges::release(std::move(commentArr_)); }

// Requires the page to be owned by a shared_ptr. Every weak capture in this file starts from it.
std::shared_ptr<FeedCommentViewController> FeedCommentViewController::self() {
    return std::static_pointer_cast<FeedCommentViewController>(shared_from_this());
}

// The same construction is used for playing and for comparing with the player's track, so an equal
// result means this feed is what is loaded.
std::shared_ptr<Track> FeedCommentViewController::trackFromDBFeedItem() const {
    return FeedTracks::trackFromDBFeedItem(*feed_, source_.value_or(""));
}

// --- views -----------------------------------------------------------------------------

void FeedCommentViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_comment_list"));
    const double height = platform::Device::screenHeight();
    // The table runs from 74 points down to the edit bar. On a 568-point screen it is 444 points
    // high and ends at 518, where the 50-point bar begins.
    commentTb_ = std::make_shared<platform::TableView>(Rect(0, 74, 320, height - 124));
    commentTb_->setBackgroundColor(platform::Color::clear());
    commentTb_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    commentTb_->setShowsVerticalScrollIndicator(false);
    commentTb_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    commentTb_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    commentTb_->setTableHeaderView(buildHeader());
    view()->addSubview(commentTb_);

    std::weak_ptr<FeedCommentViewController> weak = self();
    editView_ = std::make_shared<platform::View>(Rect(10, height - kEditBarHeight, 300, kEditBarHeight));
    editView_->setBackgroundColor(rgb(230, 230, 230));
    auto box = std::make_shared<platform::View>(Rect(6, 8, 240, 34));
    box->setBackgroundColor(platform::Color::white());
    box->setBorderWidth(0.5);
    box->setBorderColor(rgb(200, 200, 200));
    editText_ = std::make_shared<platform::TextField>(Rect(6, 0, 228, 34));
    editText_->setPlaceholder(localized("label_comment_something"));
    editText_->setFont(platform::Font::system(12));
    editText_->setReturnKeyType(platform::ReturnKeyType::Done);
    editText_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
    box->addSubview(editText_);
    editView_->addSubview(box);
    auto send = std::make_shared<platform::Button>(Rect(250, 3, 46, 44));
    send->setImage(platform::Image::named("letter_send1@2x", {46, 44}));
    send->setImage(platform::Image::named("letter_send2", {46, 44}), platform::ControlState::Highlighted);
    send->setTag(kSendButtonTag);
    // The action holds the page weakly, so the button does not keep a closed page alive.
    send->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto page = weak.lock()) page->editBtnClick();
    });
    sendGuard_.attach(send);
    editView_->addSubview(send);
    view()->addSubview(editView_);
    // Called after the table and bar are added, so the navigation bar stays on top of them.
    bringNavBarToFront();
}

std::shared_ptr<platform::View> FeedCommentViewController::buildHeader() {
    std::weak_ptr<FeedCommentViewController> weak = self();
    // Wraps a member action in a control handler that locks the page weakly and does nothing once
    // the page is gone.
    auto tap = [weak](void (FeedCommentViewController::*action)()) {
        return [weak, action](const std::shared_ptr<platform::Control>&) {
            if (auto page = weak.lock()) ((*page).*action)();
        };
    };
    const double textHeight = feedTextHeight(*feed_);
    // The card holds the 60-point poster row, the text, the 200-point cover
    // block 8 points below it and an 8-point margin; the header leaves 4 more
    // before the comments' section header, which would otherwise cover the
    // block's strip.
    const double cardHeight = 60 + textHeight + 8 + 200 + 8;
    // With no text the card is 60+0+8+200+8 = 276 points and the header 280, with the cover block
    // starting at 68.
    auto header = std::make_shared<platform::View>(Rect(0, 0, 320, cardHeight + 4));
    auto card = std::make_shared<platform::View>(Rect(10, 0, 300, cardHeight));
    card->setBackgroundColor(platform::Color::white());
    header->addSubview(card);

    photo_ = std::make_shared<platform::ImageView>(Rect(8, 8, 44, 44));
    photo_->setCornerRadius(2);
    photo_->setClipsToBounds(true);
    PixwellImageViewLoader::setImageWithURL(photo_, feed_->iconUrl.value_or(""),
                                            platform::Image::named("common_photo@2x.jpg", {44, 44}));
    card->addSubview(photo_);
    auto photoBtn = std::make_shared<platform::Button>(Rect(8, 8, 44, 44));
    photoBtn->setTag(kPhotoButtonTag);
    photoBtn->addAction(platform::ControlEvent::TouchUpInside, tap(&FeedCommentViewController::feedPhotoBtnClick));
    card->addSubview(photoBtn);
    auto name = std::make_shared<platform::Label>(Rect(60, 12, 180, 16), feed_->userName.value_or(""));
    name->setFont(platform::Font::boldSystem(12));
    card->addSubview(name);
    auto time = std::make_shared<platform::Label>(
        Rect(60, 32, 180, 14), TimeUtils::changeTimeStampToAutoStyle1Time(std::atof(feed_->postTime.value_or("0").c_str())));
    time->setFont(platform::Font::system(10));
    time->setTextColor(rgb(150, 150, 150));
    card->addSubview(time);
    focus_ = std::make_shared<platform::Button>(Rect(256, 8, 44, 44));
    // The initial picture follows the feed's follow flag. The answer handler later switches it
    // through FeedActions::followImage.
    focus_->setImage(platform::Image::named(feed_->followed ? "hall_focus2" : "hall_focus1", {44, 44}));
    focus_->setTag(kFollowButtonTag);
    focus_->addAction(platform::ControlEvent::TouchUpInside, tap(&FeedCommentViewController::commentFocusBtnClick));
    card->addSubview(focus_);
    // Runs now because focus_ exists only from this point. viewWillAppear repeats it in case the
    // signed-in user has changed.
    showFollowButton();

    content_ = std::make_shared<platform::Label>(Rect(8, 60, 284, textHeight), feed_->content.value_or(""));
    content_->setFont(platform::Font::system(14));
    content_->setNumberOfLines(0);
    content_->setHidden(textHeight == 0);
    card->addSubview(content_);

    const double coverTop = 60 + textHeight + 8;
    auto cover = std::make_shared<platform::Button>(Rect(8, coverTop, 284, 200));
    cover->setClipsToBounds(true);
    cover->setTag(kCoverButtonTag);
    auto coverImage = std::make_shared<platform::ImageView>(Rect(0, 0, 284, 200));
    coverImage->setContentMode(platform::ContentMode::AspectFill);
    PixwellImageViewLoader::setImageWithURL(coverImage, feed_->musicArtwork.value_or(""),
                                            platform::Image::named("music_album_default1.jpg", {284, 200}));
    cover->addSubview(coverImage);
    cover->addAction(platform::ControlEvent::TouchUpInside, tap(&FeedCommentViewController::feedCoverTap));
    card->addSubview(cover);
    // 8+118 plus half of 48 is 150, the middle of the 284-point cover that starts at 8.
    musicPlay_ = std::make_shared<platform::Button>(Rect(8 + 118, coverTop + 60, 48, 48));
    musicPlay_->setImage(platform::Image::named("hall_pause@2x", {48, 48}));
    musicPlay_->setTag(kPlayButtonTag);
    musicPlay_->addAction(platform::ControlEvent::TouchUpInside, tap(&FeedCommentViewController::feedPlayBtnClick));
    card->addSubview(musicPlay_);

    // Covers the last 48 points of the 200-point cover block.
    auto strip = std::make_shared<platform::View>(Rect(8, coverTop + 152, 284, 48));
    strip->setBackgroundColor({0, 0, 0, 0.5});
    auto title = std::make_shared<platform::Label>(Rect(8, 6, 150, 18), feed_->musicTitle.value_or(""));
    title->setFont(platform::Font::boldSystem(14));
    title->setTextColor(platform::Color::white());
    strip->addSubview(title);
    auto artist = std::make_shared<platform::Label>(Rect(8, 26, 150, 16), feed_->musicArtist.value_or(""));
    artist->setFont(platform::Font::boldSystem(12));
    artist->setTextColor(rgb(180, 180, 180));
    strip->addSubview(artist);
    // This order fixes the indexes: actions_[0] is listen, [1] collect and [2] share, and the
    // action handlers use them as such.
    const char* icons[] = {"hall_listen", feed_->collected ? "hall_mark2" : "hall_mark", "hall_share"};
    const int counts[] = {feed_->totalListened, feed_->totalCollected, feed_->totalShared};
    actions_.clear();
    for (int i = 0; i < 3; ++i) {
        // Right-aligned 38-point buttons at x 170, 208 and 246, so the last one ends at 284.
        auto button = std::make_shared<ActionButton>(Rect(284 - 3 * 38 + i * 38, 0, 38, 48));
        button->setIcon(platform::Image::named(icons[i], {18, 18}));
        button->setNumber(counts[i]);
        button->setTag(kActionButtonTagBase + i);
        // Only collect (1) and share (2) act. The listen button (0) just shows its count.
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, i](const std::shared_ptr<platform::Control>&) {
            auto page = weak.lock();
            if (!page) return;
            if (i == 1) page->collectFeed();
            if (i == 2) page->shareFeed();
        });
        actions_.push_back(button);
        strip->addSubview(button);
    }
    card->addSubview(strip);
    return header;
}

std::optional<double> FeedCommentViewController::heightForHeader(platform::TableView&, int section) {
    // Only section 0 has the 33-point "latest comments" header.
    return section == 0 ? 33.0 : 0.0;
}

std::shared_ptr<platform::View> FeedCommentViewController::viewForHeader(platform::TableView&, int section) {
    if (section != 0) return nullptr;
    auto header = std::make_shared<platform::View>(Rect(0, 0, 320, 33));
    header->setBackgroundColor(platform::Color::white());
    auto mark = std::make_shared<platform::View>(Rect(18, 9, 3, 15));
    mark->setBackgroundColor(rgb(0, 172, 244));
    header->addSubview(mark);
    auto label = std::make_shared<platform::Label>(Rect(28, 0, 200, 33), localized("label_latest_comment"));
    label->setFont(platform::Font::boldSystem(15));
    header->addSubview(label);
    return header;
}

std::optional<double> FeedCommentViewController::heightForRow(platform::TableView&, platform::IndexPath path) {
    // Rows outside the list get height 0, so a reload racing a list change cannot index past the
    // end.
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return 0.0;
    // The 50 points cover the fixed name and time area above the comment text, the same base
    // height the cell lays out.
    return heights_.textHeight(std::size_t(path.row), *commentArr_[std::size_t(path.row)]) + 50;
}

std::optional<double> FeedCommentViewController::estimatedHeightForRow(platform::TableView&, platform::IndexPath path) {
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return 0.0;
    return heights_.estimate(std::size_t(path.row), *commentArr_[std::size_t(path.row)]) + 50;
}

std::shared_ptr<platform::TableViewCell> FeedCommentViewController::cellForRow(platform::TableView& table,
                                                                               platform::IndexPath path) {
    std::weak_ptr<FeedCommentViewController> weak = self();
    // The setup block runs only for newly made cells. The support action reads the button's tag at
    // tap time, so a reused cell reports the row it shows now.
    auto cell = CommentRows::dequeue<FeedCommentCell>(table, weak, [weak](FeedCommentCell& made) {
        made.userSupport->addAction(platform::ControlEvent::TouchUpInside,
                                    [weak](const std::shared_ptr<platform::Control>& c) {
                                        if (auto page = weak.lock()) page->commentSupportBtnClick(c->tag());
                                    });
    });
    // Tags are set before the range check, so even an empty cell carries its current row.
    cell->photoBtn->setTag(path.row);
    cell->userSupport->setTag(path.row);
    if (path.row < 0 || std::size_t(path.row) >= commentArr_.size()) return cell;
    const auto& comment = *commentArr_[std::size_t(path.row)];
    const double h = heights_.textHeight(std::size_t(path.row), comment);
    cell->bgView->setFrame(Rect(10, 0, 300, h + 50));
    // The row is measured in a larger font than the label draws in; a label
    // as high as the row would centre its text in it and leave a long
    // comment's first screen blank, so the label is as high as its own text
    // and starts under the name.
    const std::string text = comment.commentContent.value_or("");
    // Measured in the label's own font and capped at the row's text height h, so the label never
    // grows past its row.
    const double drawn = platform::measureText(text, cell->userComment->font(), 240, 0, h).height;
    cell->userComment->setFrame(Rect(48, 40, 240, std::min(h, drawn)));
    cell->userComment->setText(text);
    // Puts the half-point separator at the foot of a row that is h + 50 high.
    cell->seprator->setFrame(Rect(10, h + 50 - 0.5, 300, 0.5));
    CommentRows::show(comment, *cell->userName, *cell->supportNum, *cell->userTime, cell->userPhoto,
                      platform::Image::named("common_photo@2x", {30, 30}));
    return cell;
}

// --- life cycle --------------------------------------------------------------------------

void FeedCommentViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    loadData();
    // The card shows what the player does, whoever changed it: the page's
    // own button, the desktop's media keys, the sleep timer, the stream.
    std::weak_ptr<FeedCommentViewController> weak = self();
    playStateObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        VelmoPlayer::kPlayStateChangedNotification, [weak](const platform::Notification&) {
            if (auto page = weak.lock()) page->showPlayerState();
        });
}

void FeedCommentViewController::showPlayerState() {
    auto player = sharedPlayer();
    if (!musicPlay_ || !player) return;
    // The play picture shows only while the player is headed to play this feed's own track. Any
    // other state shows pause.
    bool playsOwn = player->isOnItsWayToPlay() && Track::equal(player->track(), trackFromDBFeedItem());
    musicPlay_->setImage(platform::Image::named(playsOwn ? "hall_play@2x" : "hall_pause@2x", {48, 48}));
}

void FeedCommentViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    observers_.clear();
    // Clearing first means a page that appears again registers its reload and keyboard observers
    // once, not twice.
    observers_ = CommentScreenEvents::observe(std::weak_ptr<FeedCommentViewController>(self()),
                                              &FeedCommentViewController::loadData,
                                              &FeedCommentViewController::keyboardFrameChanged);
    // Changes the picture only while something is playing. Otherwise the picture set by the last
    // state change stays.
    if (auto player = sharedPlayer(); player && player->isPlaying())
        musicPlay_->setImage(platform::Image::named(
            Track::equal(player->track(), trackFromDBFeedItem()) ? "hall_play@2x" : "hall_pause@2x", {48, 48}));
    showFollowButton();
}

void FeedCommentViewController::showFollowButton() {
    if (!focus_) return;
    // Nobody follows himself: the user's own feed has no follow button.
    auto user = FeedActions::signedInUser();
    // Hidden only when someone is signed in and the feed's user id equals theirs. Signed out, the
    // button shows.
    focus_->setHidden(user && feed_->userID && *feed_->userID == user->userID);
}

void FeedCommentViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    // Once hidden, the page no longer reloads or moves its bar on these events.
    observers_.clear();
}

void FeedCommentViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // Runs on every disappearance, including pushes to the composer, so the opener may hear about
    // the same feed more than once.
    if (auto delegate = delegate_.lock()) delegate->feedCommentComplete(feed_, indexpath_);
}

void FeedCommentViewController::clickFeedCommentBackButton() {
    clickBaseBackButton();
    // Raising the generation makes any list still on its way stale, and the cancel stops the
    // request if it can.
    ++listGeneration_;
    if (commentOp_) commentOp_->cancel();
    commentOp_.reset();
}

void FeedCommentViewController::keyboardFrameChanged(const platform::Notification& note) {
    auto move = platform::Keyboard::frameChange(note);
    if (!move) return;
    auto bar = editView_;
    auto frame = bar->frame();
    // The bar's bottom meets the keyboard's top. With the keyboard at 352 the 50-point bar moves
    // to y 302, animated over the keyboard's own duration.
    frame.origin.y = move->top - frame.size.height;
    platform::View::animate(move->duration, [bar, frame] { bar->setFrame(frame); }, nullptr);
}

// --- comments ----------------------------------------------------------------------------

void FeedCommentViewController::toast(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

void FeedCommentViewController::goToLogin() {
    if (AppServices::shared().goToLogin) AppServices::shared().goToLogin(shared_from_this());
}

void FeedCommentViewController::failure(const platform::Error& error) {
    hideLoadingWindow();
    // Cancelled requests, such as those cut off on leaving, close the spinner silently.
    if (error.code != platform::kURLErrorCancelled) toast(error.localizedDescription);
}

void FeedCommentViewController::loadData() {
    auto user = FeedActions::signedInUser();
    if (!user) {
        // No list without a user: once signed in, a tap on send reads it. A
        // list asked for before no longer answers: it may have left before
        // the send it would be taken to answer.
        ++listGeneration_;
        sendGuard_.listRead(false);
        goToLogin();
        return;
    }
    showLoadingWindow();
    // Each request keeps its own generation number. An answer counts as newest only while no later
    // load, back tap or signed-out load has raised the counter.
    const auto generation = ++listGeneration_;
    auto handlers = exchangeHandlers();
    handlers.listNotRead = [this, generation] {
        // A list that failed to arrive marks the send guard unread only if it is still the newest
        // request.
        if (generation == listGeneration_) sendGuard_.listRead(false);
    };
    commentOp_ = CommentExchanges::fetch(self(), *user, kType, feed_->feedID.value_or(""), std::move(handlers),
                                         [this, generation](std::vector<std::shared_ptr<CommentItem>> comments,
                                                            bool leftOut) {
                                             const bool newest = generation == listGeneration_;
                                             // Every answer is passed to showList together with
                                             // its newest flag. Only the newest answer goes on to
                                             // listArrived.
                                             CommentExchanges::showList(newest, std::move(comments), leftOut,
                                                                        commentArr_, heights_, *commentTb_, view());
                                             if (newest) listArrived();
                                         });
}

void FeedCommentViewController::listArrived() {
    // After a lost send answer, the fresh list can show the comment did arrive. It is then counted
    // as added.
    if (CommentExchanges::listShowsLostSendArrived(sendGuard_, sentText_, commentArr_)) commentAdded();
}

void FeedCommentViewController::commentAdded() {
    // The count is raised locally, and the header's strip has no comment counter to refresh.
    feed_->totalComments += 1;
    toast(localized("label_success_comment"));
    // The field is emptied only when sentText_.carried accepts its trimmed text, so text typed
    // after the send stays.
    if (sentText_.carried(CommentRequests::trimmed(editText_->text()))) editText_->setText("");
}

CommentExchanges::Handlers FeedCommentViewController::exchangeHandlers() {
    // The third handler stays null here. loadData fills in its own listNotRead for each request.
    return {[this] { goToLogin(); }, [this](const platform::Error& error) { failure(error); }, nullptr};
}

void FeedCommentViewController::editBtnClick() {
    auto user = FeedActions::signedInUser();
    if (!user) {
        goToLogin();
        return;
    }
    const std::string typed = editText_->text();
    const std::string text = CommentRequests::trimmed(typed);
    // The empty-text check applies only in the Ready state. In other states the guard's answer
    // below decides, for example a reread.
    if (sendGuard_.state() == SendGuard::State::Ready) {
        AnalyticsUtils::event("send_comment");
        if (text.empty()) {
            toast(localized("label_input_comment"));
            return;
        }
    }
    const auto tap = sendGuard_.tap();
    // Nothing ignores the tap. Reread fetches the list instead of sending. Any other answer goes
    // on to send.
    if (tap == SendGuard::Tap::Nothing) return;
    if (tap == SendGuard::Tap::Reread) return loadData();
    editText_->resignFirstResponder();
    showLoadingWindow();
    // Records the text and whether the list already holds the same saying by this user, so a list
    // read after a lost answer can tell if this send arrived.
    sentText_.begin(text, CommentRows::ownSaying(commentArr_, user->userID, text));
    CommentExchanges::add(
        self(), *user, kType, feed_->feedID.value_or(""), text, typed, exchangeHandlers(),
        [this](std::shared_ptr<CommentItem> comment) {
            commentArr_.insert(commentArr_.begin(), std::move(comment));
            // The cached heights shift down with the rows, so row 0's height is measured for the
            // new comment.
            heights_.insert(0);
            commentTb_->reloadData();
            commentAdded();
        },
        [this](bool answerLost) {
            // With an answer, the guard is freed. Without one, the guard marks the send lost and
            // the reloaded list settles it through listArrived.
            if (!answerLost) return sendGuard_.answered();
            // The comment may have arrived: the list says whether it did.
            sendGuard_.lost();
            loadData();
        });
}

void FeedCommentViewController::commentSupportBtnClick(int row) {
    if (row < 0 || std::size_t(row) >= commentArr_.size()) return;
    auto comment = commentArr_[std::size_t(row)];
    if (!comment->commentID) return;
    // Created on the first tap. Each comment id is supported at most once while this page lives.
    if (!supportArr_) supportArr_.emplace();
    for (const auto& id : *supportArr_)
        if (id == *comment->commentID) return;
    // The score is raised before any answer arrives: "4" becomes "5", and a missing or non-numeric
    // score becomes "1".
    comment->commentScore = std::to_string(std::atoi(comment->commentScore.value_or("0").c_str()) + 1);
    supportArr_->push_back(*comment->commentID);
    commentTb_->reloadRows({platform::IndexPath{0, row}}, false);
    auto user = FeedActions::signedInUser();
    std::weak_ptr<FeedCommentViewController> weak = self();
    HttpUtils::doPost(
        CommentRequests::supportUrl(*comment->commentID, user ? user->token : std::string()),
        {{"uid", user ? user->userID : std::string()}}, [](const std::string&) {},
        [weak](const platform::Error& error) {
            if (auto page = weak.lock(); page && error.code != platform::kURLErrorCancelled)
                page->toast(error.localizedDescription);
        });
}

void FeedCommentViewController::userPhotoBtnClick(int row) {
    if (row < 0 || std::size_t(row) >= commentArr_.size()) return;
    // A row scrolled off screen has no cell, so the commenter opens without a picture.
    auto cell = std::dynamic_pointer_cast<FeedCommentCell>(commentTb_->cellForRow(platform::IndexPath{0, row}));
    CommentRows::openCommenter(*commentArr_[std::size_t(row)], cell ? cell->userPhoto->image() : nullptr);
}

void FeedCommentViewController::feedPhotoBtnClick() {
    AppServices::shared().openUserZone(feed_->userName.value_or(""), feed_->userID.value_or(""), photo_->image(),
                                       feed_->followed);
}

bool FeedCommentViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                       const std::string& replacement) {
    // Edits that TextLimit rejects are blocked with a toast rather than trimmed.
    if (TextLimit::allowsFieldChange(field.text(), range, replacement)) return true;
    toast(localized("label_content_out_of_limit"));
    return false;
}

bool FeedCommentViewController::shouldReturn(platform::TextField& field) {
    // Done closes the keyboard without sending. Only the send button sends.
    field.resignFirstResponder();
    return true;
}
