#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hall/FeedClickDelegate.h"
#include "hall/HallTableViewCell.h"
#include "platform/foundation/Object.h"
#include "platform/ui/TableView.h"
#include "records/DBFeedItem.h"

// The one feed list behind the hall and one user's feeds: data source and
// delegate of the table. It fills and measures the rows and forwards every
// tap to its screen; it holds no network or database code.
class HallTableViewDelegate : public platform::Object,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public std::enable_shared_from_this<HallTableViewDelegate> {
public:
    static constexpr unsigned kTypeHall = 0;
    static constexpr unsigned kTypeMine = 2;
    static constexpr unsigned kTypeOther = 4;

    // The screen owns the list, so the list holds its screen weakly.
    static std::shared_ptr<HallTableViewDelegate> initWithType(unsigned type, std::weak_ptr<FeedClickDelegate> delegate,
                                                               std::string source);
    HallTableViewDelegate(unsigned type, std::weak_ptr<FeedClickDelegate> delegate, std::string source);

    // The shown list is shared by reference with the screen (the hall keeps
    // one per category and hands the current one over).
    using FeedList = std::shared_ptr<std::vector<std::shared_ptr<DBFeedItem>>>;

    unsigned type() const { return type_; }
    std::vector<std::shared_ptr<DBFeedItem>>& feeds() { return *feeds_; }
    const std::vector<std::shared_ptr<DBFeedItem>>& feeds() const { return *feeds_; }
    const FeedList& feedList() const { return feeds_; }
    void setFeeds(FeedList feeds) { feeds_ = feeds ? std::move(feeds) : std::make_shared<std::vector<std::shared_ptr<DBFeedItem>>>(); }
    void setFeeds(std::vector<std::shared_ptr<DBFeedItem>> feeds) {
        feeds_ = std::make_shared<std::vector<std::shared_ptr<DBFeedItem>>>(std::move(feeds));
    }
    const std::string& source() const { return source_; }
    void setSource(std::string source) { source_ = std::move(source); }
    void setFeedClickDelegate(std::weak_ptr<FeedClickDelegate> d) { feedClickDelegate_ = std::move(d); }

    // The row height rule for one feed.
    static double heightForFeed(const DBFeedItem& feed);
    // The height of a feed's text in the row (system 12, 284 wide), 0 for none.
    static double textHeight(const DBFeedItem& feed);
    // Fills a card for one feed at a row.
    void fillCell(HallTableViewCell& cell, const DBFeedItem& feed, int row) const;
    // The card's play button: "hall_play@2x" on the row of the player's
    // current track while the player plays it (or loads it), else "hall_pause@2x".
    void showPlayMarker(HallTableViewCell& cell, const DBFeedItem& feed) const;

    // Table
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;

private:
    enum class Action { UserPhoto, TransPhoto, VictorPhoto, Collect, Follow, Delete, Share, Play, Artwork, Comment };
    void wire(HallTableViewCell& cell);
    void forward(Action action, const std::shared_ptr<platform::Button>& sender);

    unsigned type_;
    std::weak_ptr<FeedClickDelegate> feedClickDelegate_;
    std::string source_;
    FeedList feeds_ = std::make_shared<std::vector<std::shared_ptr<DBFeedItem>>>();
};
