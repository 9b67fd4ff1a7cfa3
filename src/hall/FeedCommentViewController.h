#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpUtils.h"
#include "common/SendGuard.h"
#include "common/SentText.h"
#include "hall/ActionButton.h"
#include "hall/CommentHeights.h"
#include "hall/CommentExchanges.h"
#include "hall/FeedCommentDelegate.h"
#include "hall/ShareContentDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "player/Track.h"
#include "records/CommentItem.h"
#include "records/DBFeedItem.h"
#include "kit/BaseViewController.h"

// One feed's page: the poster, the text, the cover with play and counts, the
// feed's comments below, and an editor bar that adds one. It changes the
// feed record in place and hands it back to its opener when it disappears.
class FeedCommentViewController : public BaseViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::TextFieldDelegate,
                                  public ShareContentDelegate {
public:
    static constexpr const char* kPageName = "feedcommentPage";
    static constexpr const char* kType = "feed";
    static constexpr int kFollowButtonTag = 7501;
    static constexpr int kPlayButtonTag = 7502;
    static constexpr int kCoverButtonTag = 7503;
    static constexpr int kSendButtonTag = 7504;
    static constexpr int kPhotoButtonTag = 7505;
    static constexpr int kActionButtonTagBase = 7510;  // + 0 listens, 1 collects, 2 shares

    ~FeedCommentViewController() override;

    void setFeed(std::shared_ptr<DBFeedItem> feed) { feed_ = std::move(feed); }
    const std::shared_ptr<DBFeedItem>& feed() const { return feed_; }
    void setTrackList(std::shared_ptr<TrackList> list) { trackList_ = std::move(list); }
    void setIndexpath(std::optional<platform::IndexPath> path) { indexpath_ = path; }
    void setSource(std::optional<std::string> source) { source_ = std::move(source); }
    void setDelegate(std::weak_ptr<FeedCommentDelegate> d) { delegate_ = std::move(d); }

    const std::vector<std::shared_ptr<CommentItem>>& commentArr() const { return commentArr_; }
    const std::shared_ptr<platform::TableView>& commentTb() const { return commentTb_; }
    const std::shared_ptr<platform::TextField>& editText() const { return editText_; }
    const std::shared_ptr<platform::View>& editView() const { return editView_; }
    const std::shared_ptr<platform::Button>& musicPlay() const { return musicPlay_; }
    const std::shared_ptr<platform::Button>& focusButton() const { return focus_; }
    const std::shared_ptr<ActionButton>& actionButton(int tag) const { return actions_[std::size_t(tag)]; }
    const std::shared_ptr<platform::Label>& contentLabel() const { return content_; }
    SendGuard::State sendState() const { return sendGuard_.state(); }

    std::shared_ptr<Track> trackFromDBFeedItem() const;
    // The card's play button as the player's state is now.
    void showPlayerState();
    // The follow button, hidden on the signed-in user's own feed.
    void showFollowButton();

    void loadData();
    void editBtnClick();
    void commentSupportBtnClick(int row);
    void collectFeed();
    void commentFocusBtnClick();
    void feedPlayBtnClick();
    void feedCoverTap();
    void shareFeed();
    void feedPhotoBtnClick();
    void userPhotoBtnClick(int row);
    void clickFeedCommentBackButton();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRows(platform::TableView&, int) override { return int(commentArr_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> estimatedHeightForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> heightForHeader(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int section) override;

    bool shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                const std::string& replacement) override;
    bool shouldReturn(platform::TextField& field) override;

    void shareCompleteWithIndexPath(std::optional<platform::IndexPath> indexpath) override;

private:
    std::shared_ptr<FeedCommentViewController> self();
    std::shared_ptr<platform::View> buildHeader();
    void keyboardFrameChanged(const platform::Notification& note);
    void toast(const std::string& text);
    void goToLogin();
    void failure(const platform::Error& error);
    // What this page does with a comment exchange's refusal and failure.
    CommentExchanges::Handlers exchangeHandlers();
    // The comment sent is on the service (its answer said so, or a list
    // read after a lost answer shows it): counted, said, the field emptied.
    void commentAdded();
    // A list came that may answer a send whose answer was lost.
    void listArrived();

    std::shared_ptr<DBFeedItem> feed_ = std::make_shared<DBFeedItem>();
    std::shared_ptr<TrackList> trackList_;
    std::optional<platform::IndexPath> indexpath_;
    std::optional<std::string> source_;
    std::weak_ptr<FeedCommentDelegate> delegate_;
    std::vector<std::shared_ptr<CommentItem>> commentArr_;
    CommentHeights heights_{platform::Font::system(14), 240};
    // The latest list asked for; an older answer that comes back later is dropped.
    std::uint64_t listGeneration_ = 0;
    std::optional<std::vector<std::string>> supportArr_;
    HttpUtils::Handle commentOp_;
    std::shared_ptr<platform::TableView> commentTb_;
    std::shared_ptr<platform::ImageView> photo_;
    std::shared_ptr<platform::Button> focus_;
    std::shared_ptr<platform::Label> content_;
    std::shared_ptr<platform::Button> musicPlay_;
    std::vector<std::shared_ptr<ActionButton>> actions_;
    std::shared_ptr<platform::View> editView_;
    std::shared_ptr<platform::TextField> editText_;
    std::vector<std::shared_ptr<platform::ObserverToken>> observers_;
    std::shared_ptr<platform::ObserverToken> playStateObserver_;
    // One comment on its way at a time; after a lost answer the list is read
    // again before another goes.
    SendGuard sendGuard_;
    SentText sentText_;
};
