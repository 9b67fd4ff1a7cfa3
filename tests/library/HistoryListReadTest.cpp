#include "library/LibraryScreenTest.h"

#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "library/HistoryViewController.h"
#include "storage/DatabaseQueue.h"
#include "storage/HistoryListRead.h"
#include "support/ExcusedLongWaits.h"
#include "support/RefusingStore.h"

namespace {

using librarytest::LibraryScreenTest;

struct NoResults : HistoryViewDelegate {
    void goSingleResult(const std::string&) override {}
    void goMultiResult(const std::string&) override {}
};

// The history of a heavy user is read in steps: a read the main thread
// makes meanwhile waits behind one step at most, the list shows every
// shown row in the order one statement gave them, and leaving the screen
// ends the read.
class HistoryListReadTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        setLanguage("en");
    }
    // rows rows in table: every tenth removed, every seventh a waiting
    // recording, times repeating (rows of one time keep the order written).
    static void historyRows(const char* table, int rows) {
        testsupport::ExcusedLongWaits setUp("the test's own rows, as a previous run left them");
        ASSERT_TRUE(VelmoDatabase::queue()->inTransaction([&](SQLite::Database& db, bool&) {
            SQLite::Statement insert(db, std::string("INSERT INTO ") + table +
                                             " (time, path, result, recognized, removed, serverid) "
                                             "VALUES (?, ?, ?, ?, ?, 0)");
            for (int i = 0; i < rows; ++i) {
                const bool waiting = i % 7 == 3;
                insert.reset();
                insert.bind(1, std::to_string(1'500'000'000 + (i * 7919) % (rows / 3 + 1)) + ".000000");
                insert.bind(2, waiting ? "rec-" + std::to_string(i) + ".caf" : std::string());
                insert.bind(3, waiting ? std::string()
                                       : R"([{"name":"Song )" + std::to_string(i) +
                                             R"(","artist_name":"A","album":"B","image":"h)" + std::to_string(i) +
                                             R"("}])");
                insert.bind(4, waiting ? 0 : 1);
                insert.bind(5, i % 10 == 9 ? 1 : 0);
                insert.exec();
            }
        }));
    }
    // The ids of the shown rows as the one statement that read the list gave them.
    static std::vector<std::int64_t> shownInOrder(const char* table) {
        std::vector<std::int64_t> ids;
        testsupport::ExcusedLongWaits reference("the one-statement read the steps are held against");
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            for (const char* recognized : {"0", "1"}) {
                SQLite::Statement stmt(db, std::string("SELECT id FROM ") + table +
                                               " WHERE removed = 0 AND recognized = " + recognized +
                                               " ORDER BY time DESC");
                while (stmt.executeStep()) ids.push_back(stmt.getColumn(0).getInt64());
            }
        });
        return ids;
    }
    static std::vector<std::int64_t> idsOf(const std::vector<std::shared_ptr<DBHistory2Item>>& rows) {
        std::vector<std::int64_t> ids;
        for (const auto& row : rows) ids.push_back(row->historyID);
        return ids;
    }
    std::shared_ptr<HistoryViewController> open() {
        auto screen = HistoryViewController::goToHistory(false, std::make_shared<NoResults>());
        advance(1);
        return screen;
    }
    bool readEnded(const std::shared_ptr<HistoryViewController>& screen, bool automatic) {
        auto read = screen->readOf(automatic);
        return !read || !read->isReading();
    }
};

TEST_F(HistoryListReadTest, AHeavyHistoryIsReadInStepsAndAMainThreadReadWaitsForOneStepAtMost) {
    constexpr int kManualRows = 200'000;
    constexpr int kAutoRows = 20'000;
    historyRows(DBHistory2Item::kManualTable, kManualRows);
    historyRows(DBHistory2Item::kAutoTable, kAutoRows);
    auto queue = VelmoDatabase::queue();
    queue->resetLongestWork();
    auto screen = open();
    int reads = 0;
    // The tab bar's read of unread news, made while the history reads.
    ASSERT_TRUE(pumpUntil(
        [&] {
            ++reads;
            VelmoDatabase::hasUnreadNews();
            return !screen->isLoading();
        },
        testsupport::realTimeBound(120)));
    EXPECT_GT(reads, 1);
    const auto read = screen->readOf(false);
    ASSERT_TRUE(read);
    EXPECT_GE(read->stepsRead(), std::size_t(kManualRows / HistoryListRead::kRowsAStep));
    RecordProperty("steps", std::to_string(read->stepsRead()));
    RecordProperty("longest_block_us", std::to_string(queue->longestBlock().count() / 1000));
    RecordProperty("main_wait_behind_us", std::to_string(queue->mainThreadLongestWaitBehind().count() / 1000));
    EXPECT_LT(queue->longestBlock(), DatabaseQueue::kLongestStep) << "a step ran past the longest step";
    EXPECT_LT(queue->mainThreadLongestWaitBehind(), queue->longestBlock() * 3 / 2)
        << "a read waited behind more than one step";
    EXPECT_EQ(idsOf(screen->normalHistorys()), shownInOrder(DBHistory2Item::kManualTable));
    EXPECT_EQ(idsOf(screen->autoHistorys()), shownInOrder(DBHistory2Item::kAutoTable));
    ASSERT_FALSE(screen->normalHistorys().empty());
    const auto& newest = *screen->normalHistorys().front();
    EXPECT_FALSE(newest.recognized) << "waiting recordings come first";
    const auto& firstAnswered = **std::find_if(screen->normalHistorys().begin(), screen->normalHistorys().end(),
                                               [](const auto& row) { return row->recognized; });
    ASSERT_EQ(firstAnswered.tracks.size(), 1u) << "an answer is parsed";
    EXPECT_EQ(firstAnswered.tracks[0].artist, "A");
}

// The user leaves while the read is on its way: the step already on the
// queue reads nothing, none follows, and nothing is shown.
TEST_F(HistoryListReadTest, LeavingTheScreenWhileItReadsEndsTheRead) {
    historyRows(DBHistory2Item::kManualTable, 20 * HistoryListRead::kRowsAStep);
    auto screen = open();
    auto read = screen->readOf(false);
    ASSERT_TRUE(read);
    ASSERT_TRUE(pumpUntil([&] { return read->stepsRead() >= 2; }));
    ASSERT_TRUE(read->isReading());
    screen->clickBackButton();
    advance(1);
    const auto stepsAtTheBack = read->stepsRead();
    // A step the queue had begun as the user left may end its rows; none
    // is handed over after it.
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database&) {}));
    const auto stepsOnTheirWay = read->stepsRead();
    EXPECT_LE(stepsOnTheirWay, stepsAtTheBack + 1);
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(read->stepsRead(), stepsOnTheirWay) << "a step read after the screen was left";
    EXPECT_FALSE(screen->readOf(false));
    EXPECT_TRUE(screen->normalHistorys().empty());
}

// A row removed while the list is read again (a recording stored without
// an answer asks for it) may be one the read has passed: it stays out of
// the list, unless the store refused its removal, when it is shown once.
TEST_F(HistoryListReadTest, ARowRemovedWhileTheListIsReadAgainStaysOutUnlessTheStoreRefused) {
    struct Case {
        const char* what;
        bool refused;
    };
    for (const auto& c : {Case{"kept", false}, Case{"refused", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) { db.exec("DELETE FROM history2m"); }));
        constexpr int kRows = 20 * HistoryListRead::kRowsAStep;
        historyRows(DBHistory2Item::kManualTable, kRows);
        auto screen = open();
        ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
        const auto before = screen->normalHistorys().size();
        // The row with the lowest id: the first step of a read passes it.
        const auto lowest = std::min_element(screen->normalHistorys().begin(), screen->normalHistorys().end(),
                                             [](const auto& a, const auto& b) { return a->historyID < b->historyID; });
        const auto row = int(lowest - screen->normalHistorys().begin());
        const auto id = (*lowest)->historyID;
        if (c.refused) {
            ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), "BEFORE UPDATE", "history2m"));
        }
        platform::NotificationCenter::defaultCenter().post(HistoryViewController::kUnrecognizedNewResultNotification);
        auto read = screen->readOf(false);
        ASSERT_TRUE(pumpUntil([&] { return read->stepsRead() >= 1; }));
        ASSERT_TRUE(read->isReading()) << "the read ended before the removal";
        testing::internal::CaptureStderr();
        screen->commitEditingStyle(*screen->table(false), platform::TableViewCell::EditingStyle::Delete, {0, row});
        ASSERT_TRUE(pumpUntil([&] { return readEnded(screen, false) && !screen->isRemoving(); }));
        testing::internal::GetCapturedStderr();
        const auto ids = idsOf(screen->normalHistorys());
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), c.refused ? 1 : 0);
        EXPECT_EQ(ids.size(), c.refused ? before : before - 1);
        EXPECT_EQ(ids, shownInOrder(DBHistory2Item::kManualTable)) << "the list shows what is stored";
        EXPECT_TRUE(testsupport::allowChanges(*VelmoDatabase::queue(), "history2m"));
        nav->popToRootViewController(false);
        advance(2);
    }
}

// Rows whose marks are neither 0 nor 1 (an older version's store, a
// damaged one): the list shows exactly the rows the one statement that
// read it before showed, no more.
TEST_F(HistoryListReadTest, RowsWithMarksNeitherZeroNorOneAreShownAsTheOneStatementShowedThem) {
    historyRows(DBHistory2Item::kManualTable, 30);
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        db.exec("INSERT INTO history2m (time, path, result, recognized, removed, serverid) VALUES "
                "('1600000000.000000', '', '[]', NULL, 0, 0), "
                "('1600000001.000000', '', '[]', 2, 0, 0), "
                "('1600000002.000000', '', '[]', 1, NULL, 0), "
                "('1600000003.000000', '', '[]', 1, 'yes', 0), "
                "('1600000004.000000', 'r.caf', '', 0, NULL, 0), "
                "('1600000005.000000', '', 'not json', 1, 0, 0)");
    }));
    auto screen = open();
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(idsOf(screen->normalHistorys()), shownInOrder(DBHistory2Item::kManualTable));
}

// An automatic recognition stored after the read passed the last rows but
// before the list is shown (its rows are being put in order): the news it
// brings is not lost, and it comes first, once.
TEST_F(HistoryListReadTest, AnAutomaticResultStoredAsTheReadEndsIsShownFirstOnce) {
    historyRows(DBHistory2Item::kAutoTable, 5 * HistoryListRead::kRowsAStep);
    auto screen = open();
    auto read = screen->readOf(true);
    ASSERT_TRUE(read);
    // The last step reads the rows after the last full one: none.
    ASSERT_TRUE(pumpUntil([&] { return read->stepsRead() >= 6 || !read->isReading(); }));
    ASSERT_TRUE(read->isReading()) << "the list was shown before the result could be stored";
    std::int64_t id = 0;
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        db.exec("INSERT INTO history2a (time, path, result, recognized, removed, serverid) VALUES "
                "('1900000000.000000', '', '[{\"name\":\"New\",\"artist_name\":\"A\"}]', 1, 0, 0)");
        id = db.getLastInsertRowid();
    }));
    platform::NotificationCenter::defaultCenter().post(HistoryViewController::kAutoNewResultNotification);
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    pumpUntil([&] { return !screen->autoHistorys().empty() && screen->autoHistorys().front()->historyID == id; },
              testsupport::realTimeBound(2));
    const auto ids = idsOf(screen->autoHistorys());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), id) << "the new result is not at the top of the list";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1);
    auto stored = shownInOrder(DBHistory2Item::kAutoTable);
    std::erase(stored, id);
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin() + 1, ids.end()), stored) << "the rows read before it";
}

// The store is held by another program part-way through the read: the
// read ends without a list (never "no history" while rows are stored),
// the other list is still read, and opening the screen again once the
// store is free shows every row.
TEST_F(HistoryListReadTest, AStoreHeldElsewhereMidReadShowsNoEmptyListAndLosesNoRow) {
    historyRows(DBHistory2Item::kManualTable, 20 * HistoryListRead::kRowsAStep);
    historyRows(DBHistory2Item::kAutoTable, 300);
    auto screen = open();
    auto read = screen->readOf(false);
    ASSERT_TRUE(pumpUntil([&] { return read->stepsRead() >= 2; }));
    {
        // A step on the queue may hold a read lock: the holder takes the
        // store as that step ends.
        SQLite::Database holder(VelmoDatabase::queue()->path().string(), SQLite::OPEN_READWRITE, 10'000);
        holder.exec("BEGIN EXCLUSIVE");
        testing::internal::CaptureStderr();
        // The other list's read begins once this one ended, and is refused too.
        ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }, testsupport::realTimeBound(30)));
        testing::internal::GetCapturedStderr();
        for (bool automatic : {false, true}) {
            EXPECT_TRUE(automatic ? screen->autoHistorys().empty() : screen->normalHistorys().empty());
            EXPECT_TRUE(screen->emptyView(automatic)->isHidden()) << "a refused read said the history is empty";
        }
    }
    nav->popToRootViewController(false);
    advance(2);
    auto again = open();
    ASSERT_TRUE(pumpUntil([&] { return !again->isLoading(); }, testsupport::realTimeBound(60)));
    EXPECT_EQ(idsOf(again->normalHistorys()), shownInOrder(DBHistory2Item::kManualTable));
    EXPECT_EQ(idsOf(again->autoHistorys()), shownInOrder(DBHistory2Item::kAutoTable));
}

// The screen opened and left many times in a row while a heavy history is
// read: no read goes on after its screen was left, and the last one shows
// each row once.
TEST_F(HistoryListReadTest, OpeningAndLeavingManyTimesLeavesNoReadBehind) {
    historyRows(DBHistory2Item::kManualTable, 20 * HistoryListRead::kRowsAStep);
    std::vector<std::shared_ptr<HistoryListRead>> left;
    for (int i = 0; i < 15; ++i) {
        auto screen = open();
        for (bool automatic : {false, true})
            if (auto read = screen->readOf(automatic)) left.push_back(read);
        screen->clickBackButton();
        advance(1);
    }
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database&) {}));
    std::vector<std::size_t> steps;
    for (const auto& read : left) steps.push_back(read->stepsRead());
    pumpUntil([] { return false; }, 0.3);
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_FALSE(left[i]->isReading());
        EXPECT_EQ(left[i]->stepsRead(), steps[i]) << "a step ran after its screen was left";
    }
    auto screen = open();
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }, testsupport::realTimeBound(60)));
    EXPECT_EQ(idsOf(screen->normalHistorys()), shownInOrder(DBHistory2Item::kManualTable));
}

// The user ticks rows (select all) while the list is read again: the rows
// the read brings keep the ticks the user gave them, and the delete takes
// them all.
TEST_F(HistoryListReadTest, RowsTickedWhileTheListIsReadAgainStayTicked) {
    historyRows(DBHistory2Item::kManualTable, 20 * HistoryListRead::kRowsAStep);
    auto screen = open();
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    const auto shown = screen->normalHistorys().size();
    platform::NotificationCenter::defaultCenter().post(HistoryViewController::kUnrecognizedNewResultNotification);
    auto read = screen->readOf(false);
    ASSERT_TRUE(read->isReading());
    screen->onEditButtonClicked();
    screen->onSelectAllButtonClicked(*screen->deleteMenu(false));
    ASSERT_TRUE(read->isReading()) << "the read ended before the ticks";
    ASSERT_TRUE(pumpUntil([&] { return readEnded(screen, false); }));
    ASSERT_TRUE(screen->isEditMode());
    const auto& rows = screen->normalHistorys();
    ASSERT_EQ(rows.size(), shown);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r->checked; }), std::ptrdiff_t(shown))
        << "the ticks were lost when the read showed its rows";
}

// A list whose read is on its way is not said to be empty.
TEST_F(HistoryListReadTest, AListBeingReadIsNotShownAsEmpty) {
    historyRows(DBHistory2Item::kManualTable, 10 * HistoryListRead::kRowsAStep);
    auto screen = open();
    ASSERT_TRUE(screen->isLoading());
    EXPECT_TRUE(screen->emptyView(false)->isHidden());
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->emptyView(false)->isHidden());
    EXPECT_FALSE(screen->emptyView(true)->isHidden()) << "the automatic list, read, holds nothing";
}

}  // namespace
