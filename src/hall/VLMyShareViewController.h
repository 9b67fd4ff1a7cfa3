/*
 * Declares the screen listing one user's shared feeds. It is the feed list's click delegate and
 * the delegate of the share menu, the composer and the comment page. Instances must come from
 * initWithUserID, so a shared_ptr owns them and their list knows them. The constants name the
 * analytics page, the two request paths and the own list's source tag. The private fields hold the
 * views, the running page request and the feed chosen for sharing.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/HttpUtils.h"
#include "common/QeRefreshFooterView.h"
#include "common/QeRefreshHeaderView.h"
#include "hall/FeedClickDelegate.h"
#include "hall/FeedCommentDelegate.h"
#include "hall/HallTableViewDelegate.h"
#include "hall/ShareContentDelegate.h"
#include "platform/ui/TableView.h"
#include "share/VLShareMenuDelegate.h"
#include "kit/BaseViewController.h"

class Track;
class TrackList;

// The feeds of one user: the signed-in user's own shares or another user's,
// paged, with every action of a feed row.
class VLMyShareViewController : public BaseViewController,
                                public FeedClickDelegate,
                                public VLShareMenuDelegate,
                                public ShareContentDelegate,
                                public FeedCommentDelegate {
public:
    // Also the name given to the refresh header.
    static constexpr const char* kPageName = "MyShare";
    static constexpr const char* kMyFeedsPath = "apptest/v1.php/sns/feed/get_feeds";
    static constexpr const char* kSomeoneFeedsPath = "apptest/v1.php/sns/feed/get_someone_feeds";
    // Source tag of the own list; another user's list uses src_user_zone_ followed by that user's
    // id.
    static constexpr const char* kOwnSource = "src_personal";

    static std::shared_ptr<VLMyShareViewController> initWithUserID(std::string userID, std::string userName);
    // Public for make_shared; calling it directly skips the delegate registration done by
    // initWithUserID.
    VLMyShareViewController(std::string userID, std::string userName);
    ~VLMyShareViewController() override;

    const std::string& userID() const { return userID_; }
    const std::string& userName() const { return userName_; }
    bool isOwnList() const { return own_; }
    const std::shared_ptr<HallTableViewDelegate>& list() const { return list_; }
    const std::shared_ptr<platform::TableView>& table() const { return table_; }
    const std::shared_ptr<QeRefreshHeaderView>& header() const { return header_; }
    const std::shared_ptr<QeRefreshFooterView>& footer() const { return footer_; }
    // Row last marked as playing; 0 before any play.
    int curPlayingRow() const { return curPlayingRow_; }

    void getFeedData(QeRefreshBaseView& view, std::optional<std::string> maxId);
    std::shared_ptr<Track> trackFromDBFeedItem(const DBFeedItem& feed) const;
    std::shared_ptr<TrackList> buildTrackList(long index) const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onUserPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onTransPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onVictorPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onFeedCollectClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onUserFollowClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onFeedDeleteClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onShareClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onPlayClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onArtworkClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onCommentClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;

    void onShareSuccess() override;
    void onShareError() override;
    void onShareCancel() override;
    void onShareToZorvek() override;
    void shareCompleteWithIndexPath(std::optional<platform::IndexPath> indexpath) override;
    void feedCommentComplete(const std::shared_ptr<DBFeedItem>& feed,
                             std::optional<platform::IndexPath> indexpath) override;

private:
    std::shared_ptr<VLMyShareViewController> self();
    std::shared_ptr<platform::ImageView> cellImage(int row, int which) const;
    void toast(const std::string& text);
    void goToLogin();
    void reloadRow(int row);

    std::string userID_, userName_;
    // Set once in the constructor, from whoever was signed in at that time.
    bool own_ = false;
    // Owns the feed vector and serves as data source and delegate of table_.
    std::shared_ptr<HallTableViewDelegate> list_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<QeRefreshHeaderView> header_;
    std::shared_ptr<QeRefreshFooterView> footer_;
    // The page request in flight, cancelled when a new one starts or the screen disappears.
    HttpUtils::Handle feedOperation_;
    int curPlayingRow_ = 0;
    // Set by onShareClicked and read by the share callbacks; the index path keeps the tapped row
    // even if the list reloads.
    std::shared_ptr<DBFeedItem> shareFeed_;
    std::optional<platform::IndexPath> shareIndexPath_;
};
