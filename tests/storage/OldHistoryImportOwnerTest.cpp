#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/OldGenerationFile.h"
#include "storage/OldHistoryImport.h"
#include "storage/SocialDatabase.h"
#include "storage/StorageTest.h"
#include "storage/VelmoDatabase.h"

namespace {

// Every row of the previous generation's history goes to one account while
// it moves in steps: the one signed in when the import began, or, when none
// was, the one that signs in next; sign-ins, sign-outs, the program's end
// and kills between steps change nothing of that.
class OldHistoryImportOwnerTest : public storagetest::StorageTest {
protected:
    static constexpr int kRows = 8 * OldHistoryImport::kRowsAStep + 3;

    void SetUp() override {
        StorageTest::SetUp();
        writeOldFile();
    }
    static void writeOldFile() {
        writeDatabase(OldGenerationFile::path(),
                      "CREATE TABLE history (ID INTEGER PRIMARY KEY, resultStr TEXT, date TEXT, datetime TEXT, "
                      "searchtype TEXT);"
                      "INSERT INTO history (resultStr, date, datetime, searchtype) SELECT '[{\"name\":\"song ' || i "
                      "|| '\"}]', '2011-05-05', '10:00:00.000', '音乐' FROM (WITH RECURSIVE n(i) AS (SELECT 1 "
                      "UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kRows) + ") SELECT i FROM n);");
    }
    void TearDown() override {
        users_.clear();
        StorageTest::TearDown();
    }

    // The program's start: a user restored first (who starts the import
    // too), then the main database's own start of it.
    void launch(const std::optional<std::string>& restored) {
        if (restored) restore(*restored);
        VelmoDatabase::loadOldDB();
    }
    // A user object made for uid, as a restore makes it.
    void restore(const std::string& uid) {
        signIn(uid);
        users_.push_back(std::make_shared<SocialDatabase>(SocialDatabase::openQueueForUser(uid), uid));
    }
    // A sign-in through the login screen: the user object, then the sign-in's
    // own gift of the rows recorded signed out.
    void logIn(const std::string& uid) {
        restore(uid);
        VelmoDatabase::updateUserID(uid);
    }
    void signOut() {
        VelmoDatabase::setCurrentUserIDProvider([] { return std::optional<std::string>(); });
        users_.clear();
    }
    // A data root holding only the old file, nobody signed in: each case of
    // a table starts from it.
    void startAgainWithOnlyTheOldFile() {
        users_.clear();
        VelmoDatabase::closeForRelaunch();
        std::filesystem::remove(documents() / VelmoDatabase::kFileName);
        std::filesystem::remove(OldGenerationFile::path());
        writeOldFile();
        signOut();
    }
    void runSteps(int steps) {
        for (int i = 0; i < steps && OldHistoryImport::running() > 0; ++i) {
            const auto ended = OldHistoryImport::stepsEnded();
            ASSERT_TRUE(pumpUntil([&] { return OldHistoryImport::stepsEnded() != ended; }));
        }
    }
    // A kill: the steps handed over so far are what the file holds; nothing
    // the main thread would have done next runs for this import.
    static void kill() { VelmoDatabase::closeForRelaunch(); }

    static long long rowsOf(const std::optional<std::string>& uid) {
        long long n = 0;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement count(db, "SELECT count(*) FROM history2m WHERE userid IS ?");
            if (uid)
                count.bind(1, *uid);
            else
                count.bind(1);
            count.executeStep();
            n = count.getColumn(0).getInt64();
        });
        return n;
    }
    void expectAllRowsOf(const std::string& owner) {
        finishOldHistoryImports();
        EXPECT_EQ(rowsOf(owner), kRows);
        EXPECT_EQ(rowsOf(std::nullopt), 0) << "rows left with no owner";
        EXPECT_EQ(rowsOf("b"), owner == "b" ? kRows : 0) << "rows given to another account";
        EXPECT_FALSE(OldGenerationFile::exists());
    }

    std::vector<std::shared_ptr<SocialDatabase>> users_;
};

TEST_F(OldHistoryImportOwnerTest, AStartSignedOutGivesEveryRowToTheAccountThatSignsInNext) {
    launch(std::nullopt);
    runSteps(2);
    logIn("a");
    runSteps(2);
    signOut();
    runSteps(1);
    logIn("b");
    expectAllRowsOf("a");
}

TEST_F(OldHistoryImportOwnerTest, ARestoredUserWhoSignsOutKeepsTheRowsWhenAnotherAccountSignsIn) {
    launch("a");
    runSteps(2);
    signOut();
    runSteps(1);
    logIn("b");
    expectAllRowsOf("a");
}

// The owner is kept with the mark: the start after a kill or the program's
// end with another account restored gives the rest to the first.
TEST_F(OldHistoryImportOwnerTest, AResumedImportGivesTheRestToTheOwnerItBeganWith) {
    struct Case {
        const char* what;
        std::optional<std::string> atStart;  // restored at the first start
        bool signInDuringTheImport;
        int stepsAfterTheSignIn;
        bool kill;  // else the program's normal end
    } cases[] = {
        {"a sign-in, a step, a kill", std::nullopt, true, 1, true},
        {"a sign-in then at once a kill", std::nullopt, true, 0, true},
        {"the program's end after a sign-in", std::nullopt, true, 1, false},
        {"the program's end with a restored user", "a", false, 0, false},
        {"a kill with a restored user", "a", false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAgainWithOnlyTheOldFile();
        launch(c.atStart);
        runSteps(2);
        if (c.signInDuringTheImport) logIn("a");
        runSteps(c.stepsAfterTheSignIn);
        if (!c.kill) DatabaseQueue::finishAll();
        kill();
        users_.clear();
        ASSERT_GT(OldGenerationFile::exists() ? 1 : 0, 0) << "the import was cut short";
        launch("b");
        expectAllRowsOf("a");
    }
}

// Orders of sign-ins and sign-outs around one import that began signed
// out: whatever follows the first sign-in, every old row is that account's.
TEST_F(OldHistoryImportOwnerTest, SignInsAfterTheFirstNeverTakeItsRows) {
    struct Case {
        const char* what;
        std::vector<std::string> after;  // after a's sign-in: "out", or an account signing in
    } cases[] = {
        {"a signs out and in again, then b", {"out", "a", "out", "b"}},
        {"b signs in without a sign-out", {"b"}},
        {"b then c, no sign-out between", {"b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAgainWithOnlyTheOldFile();
        launch(std::nullopt);
        runSteps(2);
        logIn("a");
        for (const auto& next : c.after) {
            runSteps(1);
            if (next == "out")
                signOut();
            else
                logIn(next);
            // A sign-in joins the import running instead of starting another.
            EXPECT_LE(OldHistoryImport::running(), 1);
        }
        expectAllRowsOf("a");
        EXPECT_EQ(rowsOf("c"), 0);
    }
}

// The old file held by another program when the account signs in: the
// import stops there, the sign-in gives the account the rows moved so far,
// and the rest, moved once the file is free, go to the same account
// whoever signs in then.
TEST_F(OldHistoryImportOwnerTest, AnAccountSigningInWhileTheOldFileIsHeldKeepsTheRest) {
    launch(std::nullopt);
    runSteps(2);
    {
        SQLite::Database holder(OldGenerationFile::path().string(), SQLite::OPEN_READWRITE);
        {
            // Taken between two steps, never while one holds the file.
            const auto between = OldGenerationFile::lockAccess();
            holder.exec("BEGIN EXCLUSIVE");
        }
        finishOldHistoryImports();
        logIn("a");
        finishOldHistoryImports();
        holder.exec("ROLLBACK");
    }
    ASSERT_GT(rowsOf("a"), 0);
    signOut();
    logIn("b");
    expectAllRowsOf("a");
}

// Another file put in the old one's place while the import runs (a backup
// of the previous version's data copied back): it moves whole, to the
// import's owner, its rows before the place the first file had reached as
// well as those after it.
TEST_F(OldHistoryImportOwnerTest, AnotherFileInTheOldOnesPlaceMovesWhole) {
    launch("a");
    runSteps(3);
    {
        const auto held = OldGenerationFile::lockAccess();
        std::filesystem::remove(OldGenerationFile::path());
        writeDatabase(OldGenerationFile::path(),
                      "CREATE TABLE history (ID INTEGER PRIMARY KEY, resultStr TEXT, date TEXT, datetime TEXT, "
                      "searchtype TEXT);"
                      "INSERT INTO history (resultStr, date, datetime, searchtype) SELECT '[{\"name\":\"other ' || i "
                      "|| '\"}]', '2012-06-06', '11:00:00.000', '音乐' FROM (WITH RECURSIVE n(i) AS (SELECT 1 "
                      "UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kRows) + ") SELECT i FROM n);");
    }
    finishOldHistoryImports();
    long long other = 0;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        other = db.execAndGet("SELECT count(*) FROM history2m WHERE result LIKE '%other %' AND userid = 'a'").getInt64();
    });
    EXPECT_EQ(other, kRows) << "rows of the other file lost";
    EXPECT_EQ(rowsOf(std::nullopt), 0);
    EXPECT_FALSE(OldGenerationFile::exists());
}

// A user restored (not signed in through the screen) while an import that
// began signed out runs: the rows stored before it came get its id from
// the import's own steps, and a sign-in of another account after a
// sign-out does not take them first.
TEST_F(OldHistoryImportOwnerTest, RowsStoredBeforeARestoredOwnerCameAreItsOwnWhateverSignsInNext) {
    launch(std::nullopt);
    runSteps(3);
    restore("a");
    signOut();
    logIn("b");
    expectAllRowsOf("a");
}

// A mark the last version left (no owner kept with it) is read and
// resumed: the rows it covered stay as they were stored, none is stored
// twice, and the rest go to the account current at the resumed start.
TEST_F(OldHistoryImportOwnerTest, AMarkKeptWithoutAnOwnerResumesForTheAccountCurrentThen) {
    launch("a");
    runSteps(2);
    kill();
    users_.clear();
    VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        db.exec("CREATE TABLE lastversion (name TEXT PRIMARY KEY, lastid INTEGER, digest TEXT);"
                "INSERT INTO lastversion SELECT name, lastid, digest FROM oldgenerationmark;"
                "DROP TABLE oldgenerationmark; ALTER TABLE lastversion RENAME TO oldgenerationmark;");
    });
    kill();
    const long long before = rowsOf("a");
    launch("b");
    finishOldHistoryImports();
    EXPECT_EQ(rowsOf("a"), before);
    EXPECT_EQ(rowsOf("b"), kRows - before);
    EXPECT_EQ(rowsOf(std::nullopt), 0);
    long long distinct = 0;
    VelmoDatabase::queue()->inDatabase(
        [&](SQLite::Database& db) { distinct = db.execAndGet("SELECT count(DISTINCT result) FROM history2m").getInt64(); });
    EXPECT_EQ(distinct, kRows) << "a row stored twice";
    EXPECT_FALSE(OldGenerationFile::exists());
}

}  // namespace
