#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "storage/DatabaseQueue.h"
#include "storage/OldGenerationFile.h"
#include "storage/OldHistoryImport.h"
#include "storage/StorageTest.h"
#include "storage/VelmoDatabase.h"

namespace {

// A heavy user's previous-generation history moves in steps on the main
// database's queue: a read the screen makes meanwhile waits for one step at
// most, and an import cut off between steps resumes at the next start
// without storing a row twice or losing one.
class OldHistoryImportTest : public storagetest::StorageTest {
protected:
    // rows recognised history rows and one unrecognised, each with its own text.
    static void writeOldHistory(int rows, const std::string& tag) {
        writeDatabase(OldGenerationFile::path(),
                      "CREATE TABLE history (ID INTEGER PRIMARY KEY, resultStr TEXT, date TEXT, datetime TEXT, "
                      "searchtype TEXT);"
                      "BEGIN; INSERT INTO history (resultStr, date, datetime, searchtype) SELECT '[{\"name\":\"" +
                          tag + "' || i || '\"}]', date('2010-01-01', '+' || (i / 100) || ' days'), "
                          "printf('%02d:%02d:%02d.000', i / 3600 % 24, i / 60 % 60, i % 60), '音乐' FROM "
                          "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(rows) + ") SELECT i FROM n);"
                          "INSERT INTO history (resultStr, date, datetime, searchtype) VALUES ('', '2012-03-03', "
                          "'12:00:00.000', '未识别歌曲'); COMMIT;");
    }
    // Read on the main thread, as a screen reads: behind whatever the queue holds.
    static long long stored(const std::string& tag = "") {
        long long n = 0;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            n = db.execAndGet("SELECT count(*) FROM history2m WHERE result LIKE '[{\"name\":\"" + tag + "%'").getInt64();
        });
        return n;
    }
    static long long distinctStored() {
        long long n = 0;
        VelmoDatabase::queue()->inDatabase(
            [&](SQLite::Database& db) { n = db.execAndGet("SELECT count(DISTINCT result) FROM history2m").getInt64(); });
        return n;
    }
    static long long oldRows() {
        if (!std::filesystem::exists(OldGenerationFile::path())) return 0;
        SQLite::Database db(OldGenerationFile::path().string(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT count(*) FROM history").getInt64();
    }
};

TEST_F(OldHistoryImportTest, AReadDuringTheImportWaitsForOneStepAtMost) {
    constexpr int kRows = 20'000;
    writeOldHistory(kRows, "song ");
    std::optional<std::size_t> moved;
    VelmoDatabase::loadOldDB([&](std::size_t n) { moved = n; });
    long long seen = 0;
    int readsDuringTheImport = 0;
    while (!moved) {
        // Each read waits behind the step on the queue; the next step is
        // handed over only when the main thread has run the last one's end.
        const long long before = seen;
        seen = stored();
        ASSERT_LE(seen - before, OldHistoryImport::kRowsAStep) << "a read waited for more than one step";
        if (seen > 0 && seen < kRows) ++readsDuringTheImport;
        loop().runOnce();
    }
    EXPECT_EQ(*moved, std::size_t(kRows));
    EXPECT_EQ(stored(), kRows);
    EXPECT_GE(readsDuringTheImport, kRows / OldHistoryImport::kRowsAStep - 1);
    EXPECT_FALSE(OldGenerationFile::exists()) << "the old file goes once its rows stand in the new table";
}

// The state a kill leaves after a step's rows were committed here and
// before the old file let them go (its removal waits for the next step):
// the next start stores each row once. A mark of another file found in the
// old one's place loses none of that file's rows.
TEST_F(OldHistoryImportTest, AnImportCutOffBetweenStepsResumesAtTheNextStartWithoutDoublingOrLosing) {
    constexpr int kRows = 3 * OldHistoryImport::kRowsAStep + 7;
    struct Case {
        const char* what;
        const char* nextFile;  // the tag of the file found at the next start, or none
    } cases[] = {{"the same file", nullptr}, {"another file in its place", "other "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VelmoDatabase::closeForRelaunch();
        std::filesystem::remove(documents() / VelmoDatabase::kFileName);
        writeOldHistory(kRows, "song ");
        std::optional<std::size_t> cutOff;
        VelmoDatabase::loadOldDB([&](std::size_t n) { cutOff = n; });
        // The first step's rows are stored; the main thread never runs its
        // end, as after a kill.
        ASSERT_EQ(stored(), OldHistoryImport::kRowsAStep);
        ASSERT_EQ(oldRows(), kRows + 1) << "the old file still holds them";
        if (c.nextFile) {
            std::filesystem::remove(OldGenerationFile::path());
            writeOldHistory(kRows, c.nextFile);
        }
        VelmoDatabase::closeForRelaunch();
        importOldHistory();
        finishOldHistoryImports();  // the cut-off import's end runs too, its next step after ours
        EXPECT_EQ(stored("song "), c.nextFile ? OldHistoryImport::kRowsAStep : kRows);
        if (c.nextFile) EXPECT_EQ(stored(c.nextFile), kRows) << "none of the other file's rows lost";
        EXPECT_EQ(distinctStored(), stored()) << "a row stored twice";
        EXPECT_EQ(oldRows(), 0);
        EXPECT_FALSE(OldGenerationFile::exists());
    }
}

}  // namespace
