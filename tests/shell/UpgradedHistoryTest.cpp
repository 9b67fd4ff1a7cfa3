#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "services/UserManager.h"
#include "services/VelmoDownloadManager.h"
#include "shell/ShellTestSupport.h"
#include "storage/DBHistory2Item.h"
#include "storage/DBVersionItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/DoubledHistoryRows.h"

namespace {

constexpr const char* kManual = DBHistory2Item::kManualTable;
constexpr const char* kAuto = DBHistory2Item::kAutoTable;

// One history row as stored.
struct StoredRow {
    std::string table, userID, song, time;
    long long serverID = 0;
    int removed = 0;
    bool operator==(const StoredRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredRow& row) {
    return out << row.table << " " << row.userID << " " << row.song << " " << row.time << " id " << row.serverID
               << " removed " << row.removed;
}

// The answer the recognition service gave for a run here, as the home screen stores it.
std::string recognized(const std::string& song) {
    return R"([{"name":"Song )" + song + R"(","artist_name":"A","album":"B","md5sum":"answer-)" + song +
           R"(","image":")" + song + R"("}])";
}
// The answer the previous version made of a pulled entry.
std::string pulled(const std::string& song) {
    return R"([{"md5sum":")" + song + R"(","image":")" + song + R"(","name":"Song )" + song +
           R"(","artist_name":"A","album":""}])";
}

// The main database as the previous version left it. That version pushed a
// recognition (its row's server id became -1) and, when a pull brought the
// entry back, stored it again as a second row under the service's id.
class UpgradedHistoryTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UserManager::closeForRelaunch();
        VelmoDownloadManager::relaunchForTests();
        VelmoDatabase::closeForRelaunch();
        std::filesystem::create_directories(VelmoDatabase::path().parent_path());
        SQLite::Database db(VelmoDatabase::path().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        DBVersionItem::createTable(db);
        DBVersionItem::upgradeVersion(2, db);
        DBHistory2Item::createTable(db);
        for (const auto& row : previousVersionRows()) {
            SQLite::Statement stmt(db, "INSERT INTO " + row.table +
                                           " (time, path, result, recognized, removed, serverid, userid)"
                                           " VALUES (?, '', ?, 1, ?, ?, ?)");
            stmt.bind(1, row.time);
            stmt.bind(2, row.serverID > 0 ? pulled(row.song) : recognized(row.song));
            stmt.bind(3, row.removed);
            stmt.bind(4, static_cast<std::int64_t>(row.serverID));
            stmt.bind(5, row.userID);
            stmt.exec();
        }
    }
    void TearDown() override {
        endProgram();
        ShellTest::TearDown();
    }
    void endProgram() {
        delegate.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        VelmoDownloadManager::relaunchForTests();
        UserManager::closeForRelaunch();
        VelmoDatabase::closeForRelaunch();
    }

    static std::vector<StoredRow> previousVersionRows() {
        return {
            // Ann's recognition of s1, pushed, then pulled back: one recognition.
            {kManual, "101", "s1", "1700000001.250000", -1, 0},
            {kManual, "101", "s1", "1700000001.250000", 11, 0},
            // Her second recognition of s1, pulled back in the service's number form.
            {kManual, "101", "s1", "1700000050.500000", -1, 0},
            {kManual, "101", "s1", "1700000050.5", 12, 0},
            // s2: she removed one copy of the two she saw; she still saw the other.
            {kManual, "101", "s2", "1700000060.000000", -1, 1},
            {kManual, "101", "s2", "1700000060.000000", 13, 0},
            // s3: she removed both copies, and the service confirmed the pulled one's removal.
            {kManual, "101", "s3", "1700000070.000000", -1, 1},
            {kManual, "101", "s3", "1700000070.000000", 14, 2},
            // Two entries of the service with their own ids: two recognitions.
            {kManual, "101", "s4", "1700000080.000000", 15, 0},
            {kManual, "101", "s4", "1700000080.000000", 16, 0},
            // Two rows pushed from here: two recognitions.
            {kManual, "101", "s5", "1700000090.000000", -1, 0},
            {kManual, "101", "s5", "1700000090.000000", -1, 0},
            // Bob recognised s1 at the same instant on this computer: his own row,
            // never paired with Ann's entry; his own pair is merged.
            {kManual, "102", "s1", "1700000001.250000", -1, 0},
            {kManual, "102", "s1", "1700000001.250000", 21, 0},
            // Ann's entry of another song at that time is not her s6.
            {kManual, "101", "s6", "1700000100.000000", -1, 0},
            {kManual, "101", "s7", "1700000100.000000", 17, 0},
            // Bob's recognition of s8 at the instant of Ann's entry of s8: two
            // accounts' rows, both kept.
            {kManual, "102", "s8", "1700000110.000000", -1, 0},
            {kManual, "101", "s8", "1700000110.000000", 18, 0},
            // Ann's recognition of s9, not yet pulled back, and her entry of s9
            // from another time: two recognitions, both kept.
            {kManual, "101", "s9", "1700000120.000000", -1, 0},
            {kManual, "101", "s9", "1700000130.000000", 19, 0},
            // The automatic list had the same fault.
            {kAuto, "101", "a1", "1700000200.000000", -1, 0},
            {kAuto, "101", "a1", "1700000200.000000", 31, 0},
        };
    }

    static std::vector<StoredRow> stored() {
        std::vector<StoredRow> rows;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            for (const char* table : {kManual, kAuto}) {
                SQLite::Statement stmt(db, std::string("SELECT * FROM ") + table + " ORDER BY id");
                while (stmt.executeStep()) {
                    const auto tracks = DBHistory2Item::parseTracksFromResult(stmt.getColumn("result").getString());
                    rows.push_back({table, stmt.getColumn("userid").getString(),
                                    tracks.size() == 1 ? tracks.front().md5 : "?", stmt.getColumn("time").getString(),
                                    stmt.getColumn("serverid").getInt64(), stmt.getColumn("removed").getInt()});
                }
            }
        });
        return rows;
    }
    static bool marked() {
        bool found = false;
        VelmoDatabase::queue()->inDatabase(
            [&](SQLite::Database& db) { found = db.tableExists(DoubledHistoryRows::kMarkTable); });
        return found;
    }

    // The rows once merged.
    const std::vector<StoredRow> expected{
        {kManual, "101", "s1", "1700000001.250000", 11, 0},
        {kManual, "101", "s1", "1700000050.500000", 12, 0},
        {kManual, "101", "s2", "1700000060.000000", 13, 0},
        {kManual, "101", "s3", "1700000070.000000", 14, 2},
        {kManual, "101", "s4", "1700000080.000000", 15, 0},
        {kManual, "101", "s4", "1700000080.000000", 16, 0},
        {kManual, "101", "s5", "1700000090.000000", -1, 0},
        {kManual, "101", "s5", "1700000090.000000", -1, 0},
        {kManual, "102", "s1", "1700000001.250000", 21, 0},
        {kManual, "101", "s6", "1700000100.000000", -1, 0},
        {kManual, "101", "s7", "1700000100.000000", 17, 0},
        {kManual, "102", "s8", "1700000110.000000", -1, 0},
        {kManual, "101", "s8", "1700000110.000000", 18, 0},
        {kManual, "101", "s9", "1700000120.000000", -1, 0},
        {kManual, "101", "s9", "1700000130.000000", 19, 0},
        {kAuto, "101", "a1", "1700000200.000000", 31, 0},
    };
};

// Four starts of the program on that data root: each doubled recognition is
// one row, recorded here, with the service's id; its removal stands only
// where the user removed both copies; two real recognitions of a song and
// every other account's rows are left as they were.
TEST_F(UpgradedHistoryTest, ARecognitionThePreviousVersionStoredTwiceIsOneRowAfterTheUpgrade) {
    auto withoutA2 = [](std::vector<StoredRow> rows) {
        std::erase_if(rows, [](const StoredRow& r) { return r.song == "a2"; });
        return rows;
    };
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        launch();
        // The merge runs beside the start and marks the file when done.
        ASSERT_TRUE(pumpUntil([] { return marked(); }));
        EXPECT_EQ(withoutA2(stored()), expected);
        EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 14u);
        if (start == 1) {
            // Merged once per file: rows that look doubled later are not
            // searched for at every start.
            VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
                db.exec("INSERT INTO history2a (time, path, result, recognized, removed, serverid, userid) VALUES "
                        "('1700000300.000000', '', '" + recognized("a2") + "', 1, 0, -1, '101'), "
                        "('1700000300.000000', '', '" + pulled("a2") + "', 1, 0, 32, '101')");
            });
        }
        EXPECT_EQ(stored().size(), expected.size() + 2);
        endProgram();
    }
}

// A store that refuses the merge's writes (a full disk) loses nothing: the
// rows stay as they were and the file unmarked, and the next start merges.
TEST_F(UpgradedHistoryTest, AMergeTheStoreRefusedIsMadeAtTheNextStart) {
    {
        // Another program holds the file's write lock for the whole start (a
        // trigger of the test's own would no longer run: the program never
        // runs what it did not make): every write is refused as busy.
        SQLite::Database holder(VelmoDatabase::path().string(), SQLite::OPEN_READWRITE);
        holder.exec("BEGIN IMMEDIATE");
        launch();
        ASSERT_TRUE(pumpUntil([] { return !DoubledHistoryRows::isMerging(); }));
        EXPECT_FALSE(marked());
        EXPECT_EQ(stored().size(), previousVersionRows().size()) << "every row as it was";
        holder.exec("ROLLBACK");
    }
    endProgram();

    launch();
    ASSERT_TRUE(pumpUntil([] { return marked(); }));
    EXPECT_EQ(stored(), expected);
}

}  // namespace
