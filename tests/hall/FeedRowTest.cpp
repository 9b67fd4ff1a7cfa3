/*
 * Tests how the hall feed list builds and fills its rows: row heights, cell reuse, counters and
 * layout, follow-button rules, the play marker, and forwarding of taps. `feed()` builds a
 * `DBFeedItem` whose optional parts are switched on by flags. `show()` creates a
 * `HallTableViewDelegate` around a fresh `Listener`, plugs it into a 320×568 `TableView` as both
 * data source and delegate, pushes the screen and reloads. The tests then read cells back through
 * `cellAt()` or the table itself. Because `show()` replaces the listener, list and table on every
 * call, a test may call it more than once.
 */
#include "hall/HallTableViewDelegate.h"

#include "HallTestSupport.h"
#include "hall/FeedTracks.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TableView.h"
#include "support/AwaitStream.h"

namespace {

using halltest::HallTest;

// The repost flag adds an original feed id made of "o" plus the id, posted by user "8" (Origin).
// The preview flag adds a three-point comment by "Critic" (user "9"). With neither flag, and no
// text, the result is the plainest card.
std::shared_ptr<DBFeedItem> feed(const std::string& id, bool repost = false, const std::string& text = "",
                                 bool preview = false, const std::string& poster = "7") {
    auto f = std::make_shared<DBFeedItem>();
    f->feedID = id;
    f->userID = poster;
    f->userName = "Poster " + poster;
    f->musicID = "md5-" + id;
    f->musicTitle = "Song " + id;
    f->musicArtist = "Band";
    f->postTime = "1700000000";
    f->content = text;
    if (repost) {
        f->originalFeedID = "o" + id;
        f->originalUserID = "8";
        f->originalUserName = "Origin";
    }
    if (preview) {
        f->commentID = "c" + id;
        f->commentContent = "nice";
        f->commentScore = "3";
        f->commentUserName = "Critic";
        f->commentUserID = "9";
    }
    return f;
}

// Writes down every tap the list forwards.
struct Listener : FeedClickDelegate {
    std::vector<std::string> taps;
    // Each tap is written as "kind:feedID", with an empty id when the feed has none, so whole
    // sequences can be compared as one vector.
    void note(const char* what, const Feed& f) { taps.push_back(std::string(what) + ":" + f->feedID.value_or("")); }
    void onUserPhotoClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("user", f); }
    void onTransPhotoClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("trans", f); }
    void onVictorPhotoClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("victor", f); }
    void onFeedCollectClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("collect", f); }
    void onUserFollowClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("follow", f); }
    void onFeedDeleteClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("delete", f); }
    void onShareClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("share", f); }
    void onPlayClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("play", f); }
    void onArtworkClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("cover", f); }
    void onCommentClicked(HallTableViewDelegate&, const Feed& f, const Sender&) override { note("comment", f); }
};

class FeedRowTest : public HallTest {
protected:
    // Asks the list delegate itself for section 0's cell rather than the table's visible one. The
    // result is null if the delegate returns some other cell class.
    std::shared_ptr<HallTableViewCell> cellAt(int row) {
        return std::dynamic_pointer_cast<HallTableViewCell>(list->cellForRow(*table, platform::IndexPath{0, row}));
    }
    void show(std::vector<std::shared_ptr<DBFeedItem>> feeds, unsigned type = HallTableViewDelegate::kTypeHall) {
        listener = std::make_shared<Listener>();
        // The source name "src_hall_1" is the one the play-marker test must match when it builds a
        // track.
        list = HallTableViewDelegate::initWithType(type, listener, "src_hall_1");
        list->setFeeds(std::move(feeds));
        table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 568));
        table->setDataSource(list);
        table->setDelegate(list);
        auto screen = std::make_shared<platform::ViewController>();
        screen->view()->addSubview(table);
        push(screen);
        table->reloadData();
        settle(0.1);
    }
    std::shared_ptr<Listener> listener;
    std::shared_ptr<HallTableViewDelegate> list;
    std::shared_ptr<platform::TableView> table;
};

TEST_F(FeedRowTest, RowHeights) {
    // The text height is measured with the same font and width the card uses, so the expected
    // heights follow the platform's font metrics instead of a fixed number.
    const double text = platform::measureText("hello there", platform::Font::system(12), 284).height;
    struct Case {
        std::shared_ptr<DBFeedItem> f;
        double height;
    };
    // The plain card is 322. A repost adds 24 (346) and a comment preview adds 110 (432). With
    // text, the height is 94 plus the text height plus 3 and 220, plus 110 when there is a
    // preview, plus 32 at the foot.
    const Case cases[] = {
        {feed("1"), 322},
        {feed("2", true), 346},
        {feed("3", false, "", true), 432},
        {feed("4", true, "hello there", true), 94 + text + 3 + 220 + 110 + 32},
        {feed("5", true, "hello there", false), 94 + text + 3 + 220 + 32},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(HallTableViewDelegate::heightForFeed(*c.f), c.height) << *c.f->feedID;
}

TEST_F(FeedRowTest, ReusedCardHidesWhatTheFeedLacks) {
    show({feed("1", true, "some words", true), feed("2")});
    auto cell = cellAt(0);
    EXPECT_FALSE(cell->transView->isHidden());
    EXPECT_FALSE(cell->victorContent->isHidden());
    EXPECT_FALSE(cell->description->isHidden());
    EXPECT_EQ(cell->victorName2->text(), "Critic");
    EXPECT_EQ(cell->transName->coloredText(), "Origin");
    // Refills row 0's cell with the plain feed at index 1. Views the first feed showed must be
    // hidden again, and the frames and tags must follow the new feed.
    list->fillCell(*cell, *list->feeds()[1], 1);
    EXPECT_TRUE(cell->transView->isHidden());
    EXPECT_TRUE(cell->victorContent->isHidden());
    EXPECT_TRUE(cell->description->isHidden());
    // For a card with no repost, text or preview, the border is 312 high and the more button sits
    // at y 280.
    EXPECT_DOUBLE_EQ(cell->borderView->frame().size.height, 312);
    EXPECT_DOUBLE_EQ(cell->moreBtn->frame().origin.y, 280);
    EXPECT_EQ(cell->play->tag(), 1);
    EXPECT_EQ(cell->deleteBtn->tag(), 1);
    EXPECT_TRUE(cell->deleteBtn->isHidden());
}

TEST_F(FeedRowTest, CountsTimeAndCommentBar) {
    auto f = feed("1");
    f->totalListened = 5;
    f->totalCollected = 6;
    f->totalShared = 7;
    f->totalComments = 12;
    f->collected = true;
    show({f});
    auto cell = cellAt(0);
    EXPECT_EQ(cell->numPlay->text(), "5");
    EXPECT_EQ(cell->numMark->text(), "6");
    EXPECT_EQ(cell->numShare->text(), "7");
    EXPECT_NE(cell->numDiscuss->text().find("12"), std::string::npos);
    EXPECT_FALSE(cell->userTime->text().empty());
    // Icon and text stand centred in the bar.
    const double w = cell->numDiscuss->frame().size.width - 2;
    EXPECT_NEAR(cell->moreIcon->frame().origin.x, 150 - (w + 20) / 2, 0.01);
    EXPECT_NEAR(cell->numDiscuss->frame().origin.x, cell->moreIcon->frame().origin.x + 20, 0.01);
}

TEST_F(FeedRowTest, FollowButtonRules) {
    signIn("7");
    show({feed("1", false, "", false, "7"), feed("2", false, "", false, "8")});
    EXPECT_TRUE(cellAt(0)->focus->isHidden()) << "own feed";
    EXPECT_FALSE(cellAt(1)->focus->isHidden());
    // In the `kTypeOther` list the follow button is hidden even on another user's feed.
    show({feed("2", false, "", false, "8")}, HallTableViewDelegate::kTypeOther);
    EXPECT_TRUE(cellAt(0)->focus->isHidden()) << "another user's list";
}

TEST_F(FeedRowTest, PlayMarkerFollowsThePlayersTrackOfThisSourceWhileItPlays) {
    show({feed("1"), feed("2")});
    auto marked = [&](int row) { return cellAt(row)->play->currentImage()->name() == "hall_play@2x"; };
    // The track is built from row 1's feed with the list's own source name, so the marker should
    // match it once it plays.
    auto track = FeedTracks::trackFromDBFeedItem(*list->feeds()[1], "src_hall_1");
    track->setAudioFileURL(std::string("http://127.0.0.1:9/a.mp3"));
    player->setPlaylist({track}, 0);
    EXPECT_FALSE(marked(1)) << "installed, not playing";
    // The card on screen follows the player without a reload.
    auto shown = cellAt(1);
    player->play();
    // The awaited stream reports Playing, which is what turns the player's state to playing.
    testsupport::awaitStream(*streams)->report(platform::StreamStatus::Playing);
    ASSERT_TRUE(pumpUntil([&] { return player->isPlaying(); }));
    EXPECT_EQ(shown->play->currentImage()->name(), "hall_play@2x");
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));
    player->pause();
    ASSERT_TRUE(pumpUntil([&] { return player->isPause(); }));
    EXPECT_EQ(shown->play->currentImage()->name(), "hall_pause@2x") << "a paused song is not shown playing";
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->isPlaying(); }));
    player->stop();
    EXPECT_EQ(shown->play->currentImage()->name(), "hall_pause@2x") << "nor a stopped one";
    // The same feed with another source name must not light the marker, so the marker matches on
    // both feed id and source.
    auto other = FeedTracks::trackFromDBFeedItem(*list->feeds()[1], "src_hall_2");
    other->setAudioFileURL(std::string("http://127.0.0.1:9/a.mp3"));
    player->setPlaylist({other}, 0);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->isPlaying(); }));
    EXPECT_FALSE(marked(1)) << "same feed id from another list";
    player->stop();
}

TEST_F(FeedRowTest, TapsReachTheListenerWithTheRowsFeed) {
    show({feed("1", true, "", true), feed("2", true, "", true)});
    auto cell = std::dynamic_pointer_cast<HallTableViewCell>(table->cellForRow(platform::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    // The buttons are fired in the order of the expected taps. `transPhotoBtn` and `transNameBtn`
    // both report "trans", and `moreBtn` reports "comment".
    for (const auto& button : {cell->photoBtn, cell->transPhotoBtn, cell->transNameBtn, cell->victorPhotoBtn,
                               cell->markBtn, cell->focus, cell->shareBtn, cell->play, cell->coverBtn, cell->moreBtn})
        button->sendActions(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(listener->taps, (std::vector<std::string>{"user:1", "trans:1", "trans:1", "victor:1", "collect:1",
                                                        "follow:1", "share:1", "play:1", "cover:1", "comment:1"}));
    listener->taps.clear();
    // A driven tap goes through the touch path and must reach the listener exactly once.
    ASSERT_TRUE(driver->tap(cell->moreBtn));
    EXPECT_EQ(listener->taps, std::vector<std::string>{"comment:1"});
}

TEST_F(FeedRowTest, WithoutAListenerTapsDoNothing) {
    show({feed("1")});
    auto cell = cellAt(0);
    // The test drops its own reference to the listener before the tap. It passes if the tap
    // returns without failing.
    listener.reset();
    cell->play->sendActions(platform::ControlEvent::TouchUpInside);
    SUCCEED();
}

}  // namespace
