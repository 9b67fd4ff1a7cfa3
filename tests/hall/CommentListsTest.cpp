// Both comment screens with an unpaged list of many comments: every comment
// stays reachable, rows come whole and in order, and of two lists asked for
// the newer one is shown.
#include <algorithm>
#include <atomic>
#include <future>

#include "HallTestSupport.h"
#include "support/AnswersHandled.h"
#include "common/ListCutNote.h"
#include "hall/CommentCell.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/ui/Label.h"
#include "hall/CommentExchanges.h"
#include "hall/CommentViewController.h"
#include "hall/FeedCommentCell.h"
#include "hall/FeedCommentViewController.h"

namespace {

using halltest::HallTest;
using standin::HallService;

// Builds one comment record of eleven JSON values: the object, six top-level fields, the user
// object, icon_url, private_info and the nickname. The cut test divides by that count. Both cid
// and time grow with i, so every comment is distinct.
nlohmann::json comment(int i, const std::string& objId, const std::string& text) {
    return {{"cid", std::to_string(i)}, {"uid", "8"}, {"obj_id", objId}, {"score", 0}, {"time", 1700000000 + i},
            {"contents", text}, {"user", {{"icon_url", ""}, {"private_info", {{"nickname", "N"}}}}}};
}

// Texts of one to four lines, so the rows differ in height.
std::string textOf(int i) {
    // Adds (i * 13) % 40 extra words. For example, i = 3 gives 39 and i = 4 gives 12. Each text
    // starts with its own index, so a row's text alone tells which comment it shows.
    std::string text = "comment " + std::to_string(i);
    for (int w = 0; w < (i * 13) % 40; ++w) text += " words";
    return text;
}

// A door a worker waits at until the test opens it; it opens when the test
// ends whatever happened, so no thread is left waiting.
class Gate {
public:
    // promise_ is declared before opened_, so it is built first and its future can be taken here.
    // Every waiter then shares that one state.
    Gate() : opened_(promise_.get_future().share()) {}
    ~Gate() { open(); }
    void open() {
        // The exchange lets open run more than once, from the test and from the destructor. A
        // second set_value on the promise would throw.
        if (!open_.exchange(true)) promise_.set_value();
    }
    std::function<void()> waiter() const {
        // The lambda holds its own copy of the shared_future, so a waiter keeps working even after
        // the Gate is gone.
        return [opened = opened_] { opened.wait(); };
    }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_;
    std::atomic<bool> open_ = false;
};

// What the test needs of either screen.
struct Screen {
    std::string type, objId;
    std::function<std::shared_ptr<platform::ViewController>()> make;
    std::function<std::size_t()> count;
    std::function<std::shared_ptr<platform::TableView>()> table;
    std::function<std::string(const std::shared_ptr<platform::TableViewCell>&)> text;
    std::function<void()> reload;
};

class CommentListsTest : public HallTest {
protected:
    Screen feedPage() {
        return {"feed", "f1",
                [this] {
                    page = std::make_shared<FeedCommentViewController>();
                    auto feed = std::make_shared<DBFeedItem>();
                    feed->feedID = "f1";
                    page->setFeed(feed);
                    return std::static_pointer_cast<platform::ViewController>(page);
                },
                [this] { return page->commentArr().size(); }, [this] { return page->commentTb(); },
                [](const std::shared_ptr<platform::TableViewCell>& cell) {
                    // Reads the comment text from the screen's own cell class, which is what
                    // expectWholeRows compares with textOf(row).
                    return std::dynamic_pointer_cast<FeedCommentCell>(cell)->userComment->text();
                },
                [this] { page->loadData(); }};
    }
    Screen songComments() {
        return {"song", "md5x",
                [this] {
                    songs = std::make_shared<CommentViewController>();
                    songs->set_objId("md5x");
                    songs->set_type("song");
                    return std::static_pointer_cast<platform::ViewController>(songs);
                },
                [this] { return songs->commentArr().size(); }, [this] { return songs->table(); },
                [](const std::shared_ptr<platform::TableViewCell>& cell) {
                    return std::dynamic_pointer_cast<CommentCell>(cell)->content->text();
                },
                [this] { songs->loadData(); }};
    }
    // The visible rows top to bottom: consecutive, touching, each showing
    // its own comment; returns the rows.
    std::vector<int> expectWholeRows(const Screen& screen, const std::string& where) {
        auto table = screen.table();
        auto cells = table->visibleCells();
        // visibleCells is sorted by the top edge, so the check does not depend on the order the
        // table hands the cells out.
        std::sort(cells.begin(), cells.end(),
                  [](const auto& a, const auto& b) { return a->frame().minY() < b->frame().minY(); });
        std::vector<int> rows;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int row = table->indexPathForCell(*cells[i])->row;
            rows.push_back(row);
            // Comment i was added with textOf(i), so this also checks that the list keeps the
            // order the comments were added in.
            EXPECT_EQ(screen.text(cells[i]), textOf(row)) << where;
            if (i == 0) continue;
            EXPECT_EQ(row, rows[i - 1] + 1) << where;
            // Each row must start exactly where the row above ends: no gap and no overlap, even
            // though row heights differ.
            EXPECT_DOUBLE_EQ(cells[i]->frame().minY(), cells[i - 1]->frame().maxY()) << where;
        }
        EXPECT_FALSE(rows.empty()) << where;
        return rows;
    }
    std::shared_ptr<FeedCommentViewController> page;
    std::shared_ptr<CommentViewController> songs;
};

TEST_F(CommentListsTest, EveryCommentOfABigListIsReachableInOrder) {
    constexpr int kComments = 20000;
    signIn();
    for (const auto& screen : {feedPage(), songComments()}) {
        SCOPED_TRACE(screen.type);
        // The feed and the song screen store comments under different type and objId, so the two
        // passes do not mix their lists.
        for (int i = 0; i < kComments; ++i) hall->addComment(screen.type, screen.objId, comment(i, screen.objId, textOf(i)));
        push(screen.make());
        // Twenty thousand comments to serve, read and list: on a machine
        // shared by many test programs that outlasts the usual wait.
        ASSERT_TRUE(waitFor([&] { return screen.count() == std::size_t(kComments); }, testsupport::realTimeBound(60)));
        window->layoutIfNeeded();
        auto table = screen.table();
        EXPECT_EQ(expectWholeRows(screen, "top").front(), 0);
        for (int row : {kComments / 2, kComments - 1}) {
            // Scrolling with the row at the bottom must make that row the last one visible, with
            // its bottom edge on the table's bottom edge.
            table->scrollToRow({0, row}, platform::TableView::ScrollPosition::Bottom, false);
            window->layoutIfNeeded();
            auto rows = expectWholeRows(screen, "at " + std::to_string(row));
            EXPECT_EQ(rows.back(), row);
            EXPECT_DOUBLE_EQ(table->cellForRow({0, row})->frame().maxY(), table->bounds().maxY());
        }
        // After scrolling to comment 19999, the offset must be the maximum, so the content does
        // not run past the last comment.
        EXPECT_DOUBLE_EQ(table->contentOffset().y, table->maximumContentOffset().y) << "the last comment ends the list";
        // Back up through rows not measured before, a finger's drag at a time.
        for (int step = 0; step < 30; ++step) {
            // Thirty steps of 120 points move 3600 points back up from the end, reaching rows that
            // were never laid out before.
            table->setContentOffset({0, table->contentOffset().y - 120});
            window->layoutIfNeeded();
            expectWholeRows(screen, "scrolling up, step " + std::to_string(step));
        }
        // Popping and settling before the next screen leaves only that screen in the window.
        nav->popViewController(false);
        settle(0.3);
    }
}

TEST_F(CommentListsTest, AListTooLongToTakeWholeShowsItsFirstPartAndSaysTheRestWasLeftOut) {
    // 28,000 comments of eleven values each: more values than an answer may
    // hold, in under the answer's byte bound.
    constexpr int kComments = 28000;
    // Two values are kept back from the limit before dividing by the eleven values per comment.
    // For example, a limit of 112 would keep (112 - 2) / 11 = 10 comments.
    const std::size_t kept = (platform::kMaxJsonValues - 2) / 11;
    signIn();
    for (const auto& screen : {feedPage(), songComments()}) {
        SCOPED_TRACE(screen.type);
        for (int i = 0; i < kComments; ++i) hall->addComment(screen.type, screen.objId, comment(i, screen.objId, textOf(i)));
        push(screen.make());
        ASSERT_TRUE(waitFor([&] { return screen.count() == kept; }, testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
        window->layoutIfNeeded();
        EXPECT_TRUE(showsMessage(ListCutNote::text(kept))) << "said when the list comes";
        auto table = screen.table();
        EXPECT_EQ(expectWholeRows(screen, "top").front(), 0);
        // The last kept row must be reachable and whole, and the table footer must carry the note.
        table->scrollToRow({0, int(kept) - 1}, platform::TableView::ScrollPosition::Bottom, false);
        window->layoutIfNeeded();
        EXPECT_EQ(expectWholeRows(screen, "end").back(), int(kept) - 1) << "the first comments, whole and in order";
        auto note = std::dynamic_pointer_cast<platform::Label>(table->tableFooterView());
        ASSERT_TRUE(note) << "the end of the list says the rest was left out";
        EXPECT_EQ(note->text(), ListCutNote::text(kept));
        // The note must name the number of comments kept.
        EXPECT_NE(note->text().find(std::to_string(kept)), std::string::npos);
        nav->popViewController(false);
        settle(0.3);
    }
}

TEST_F(CommentListsTest, AListThatFitsSaysNothingWasLeftOut) {
    signIn();
    for (const auto& screen : {feedPage(), songComments()}) {
        SCOPED_TRACE(screen.type);
        for (int i = 0; i < 3; ++i) hall->addComment(screen.type, screen.objId, comment(i, screen.objId, textOf(i)));
        push(screen.make());
        ASSERT_TRUE(waitFor([&] { return screen.count() == 3; }));
        // With only three comments nothing is cut, so the table has no footer at all.
        EXPECT_FALSE(screen.table()->tableFooterView());
        nav->popViewController(false);
        settle(0.3);
    }
}

TEST_F(CommentListsTest, OfTwoListsAskedForTheNewerIsShown) {
    signIn();
    // The first list asked for answers only after the second one did.
    Gate firstGate;
    // The counter is shared and atomic because the route handler runs on the server's thread and
    // may be copied.
    auto asked = std::make_shared<std::atomic<int>>(0);
    server->route("POST", HallService::kCommentListPath, [asked, wait = firstGate.waiter()](const standin::LoggedRequest&) {
        const bool first = ++*asked == 1;
        // Only the first request waits at the gate, so its "older" answer is held back until the
        // test opens it.
        if (first) wait();
        auto list = nlohmann::json::array({comment(1, "f1", first ? "older" : "newer")});
        return standin::Answer::json({{"status", 1}, {"ordinary_area", list}});
    });
    auto screen = feedPage();
    push(screen.make());
    // Reloading only once the first request is waiting means the second request is sent and
    // answered first.
    ASSERT_TRUE(waitFor([&] { return *asked == 1; }));
    screen.reload();
    ASSERT_TRUE(waitFor([&] { return screen.count() == 1; }));
    EXPECT_EQ(page->commentArr().front()->commentContent, "newer");
    firstGate.open();
    // Waiting for two handled answers, then draining the reader queue and settling, makes sure the
    // late "older" answer has been fully processed before the check.
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath, 2); }));
    CommentExchanges::readerQueue()->sync([] {});
    settle(0.2);
    EXPECT_EQ(page->commentArr().front()->commentContent, "newer") << "the older answer came last and is dropped";
}

TEST_F(CommentListsTest, AListBeingReadGivesWayToANewerOneAndTheOldStaysMeanwhile) {
    signIn();
    hall->addComment("song", "md5x", comment(0, "md5x", "first list"));
    auto screen = songComments();
    push(screen.make());
    ASSERT_TRUE(waitFor([&] { return screen.count() == 1; }));
    // The reader is held: the next answer waits to be read.
    Gate reader;
    // A waiting job on the reader queue holds it, so every answer received after this point waits
    // behind it unread.
    CommentExchanges::readerQueue()->async(reader.waiter());
    hall->addComment("song", "md5x", comment(1, "md5x", "second list"));
    screen.reload();
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath, 2); }));
    hall->addComment("song", "md5x", comment(2, "md5x", "third list"));
    screen.reload();
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath, 3); }));
    settle(0.2);
    // Both newer answers have reached the client, but the screen must still show the first list
    // until one of them is read.
    ASSERT_EQ(screen.count(), 1u) << "the shown list stays while the next is read";
    EXPECT_EQ(screen.text(screen.table()->cellForRow({0, 0})), "first list");
    reader.open();
    ASSERT_TRUE(waitFor([&] { return screen.count() == 3; }));
    CommentExchanges::readerQueue()->sync([] {});
    settle(0.2);
    // The second answer holds two comments and the third holds three. A count of 3 after the queue
    // drains shows the older second list did not replace the newest.
    EXPECT_EQ(screen.count(), 3u) << "only the newest list is shown";
}

}  // namespace
