#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/FavoriteChangeLog.h"
#include "storage/OldGenerationFile.h"
#include "storage/SocialDatabase.h"
#include "storage/SocialDatabaseSchema.h"
#include "storage/StorageTest.h"
#include "storage/VelmoDatabase.h"

namespace {

class SocialDatabaseTest : public storagetest::StorageTest {
protected:
    // As at a sign-in, with the old history's import it starts run to its end.
    std::shared_ptr<SocialDatabase> open(const std::string& uid) {
        auto db = std::make_shared<SocialDatabase>(SocialDatabase::openQueueForUser(uid), uid);
        finishOldHistoryImports();
        return db;
    }
    // The old file's rows an import moves, read without changing the file.
    static std::int64_t oldRows() {
        if (!std::filesystem::exists(OldGenerationFile::path())) return 0;
        SQLite::Database db(OldGenerationFile::path().string(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT count(*) FROM history WHERE searchtype != '未识别歌曲'").getInt64();
    }
    std::shared_ptr<FavoriteItem> favorite(const std::string& md5, std::uint32_t status) {
        auto f = std::make_shared<FavoriteItem>();
        f->md5sum = md5;
        f->name = "n" + md5;
        f->artist = "a";
        f->timeline = "";
        f->status = status;
        return f;
    }
};

TEST_F(SocialDatabaseTest, FileNamesStayInTheDocumentsDirectory) {
    struct Case {
        std::string uid;
        std::optional<std::string> name;
    } cases[] = {{"12345", "social12345.db"},
                 {"abc_DEF", "socialabc_DEF.db"},
                 {"../../etc/passwd", "social~2e2e2f2e2e2f6574632f706173737764.db"},
                 {"a/b", "social~612f62.db"},
                 {"..", "social~2e2e.db"},
                 {"", std::nullopt},
                 {std::string(200, '1'), std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(SocialDatabase::fileNameForUser(c.uid), c.name) << c.uid;
        if (auto p = SocialDatabase::pathForUser(c.uid)) {
            EXPECT_EQ(p->parent_path(), documents());
        }
    }
    EXPECT_EQ(SocialDatabase::openQueueForUser(""), nullptr);
}

TEST_F(SocialDatabaseTest, EveryIdUpTo128BytesOpensItsOwnDatabase) {
    std::set<std::string> names;
    for (const std::string unusual : {"-", "\xe4\xb8\xad", "/"}) {
        for (std::size_t length : {1u, 60u, 117u, 118u, 119u, 123u, 127u, 128u}) {
            std::string uid;
            while (uid.size() < length) uid += unusual;
            uid.resize(length);
            SCOPED_TRACE(std::to_string(length) + " bytes of " + unusual);
            auto name = SocialDatabase::fileNameForUser(uid);
            ASSERT_TRUE(name);
            EXPECT_LE(name->size() + std::string("-journal").size(), 255u);
            EXPECT_TRUE(names.insert(*name).second) << "shared with another id: " << *name;
            auto queue = SocialDatabase::openQueueForUser(uid);
            ASSERT_TRUE(queue);
            EXPECT_TRUE(queue->isOpen());
            EXPECT_EQ(SocialDatabase::pathForUser(uid)->parent_path(), documents());
        }
    }
    EXPECT_EQ(SocialDatabase::fileNameForUser(std::string(128, '1')), "social" + std::string(128, '1') + ".db");
}

TEST_F(SocialDatabaseTest, CreatesEveryTableAndReopensTheSameQueue) {
    auto db = open("42");
    EXPECT_EQ(SocialDatabase::openQueueForUser("42"), db->queue());
    std::set<std::string> tables;
    db->queue()->inDatabase([&](SQLite::Database& h) {
        SQLite::Statement stmt(h, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (stmt.executeStep()) tables.insert(stmt.getColumn("name").getString());
    });
    for (const char* t : {"msg", "feedfavorite", "task_hall", "task_mine", "task_sample", "notice", "version",
                          "feedhall", "feedhot", "feedmine", "feedcollected"})
        EXPECT_TRUE(tables.count(t)) << t;
    auto again = open("42");  // a new user object: tables survive
    again->queue()->inDatabase(
        [](SQLite::Database& h) { EXPECT_EQ(h.execAndGet("SELECT count(*) FROM msg").getInt(), 0); });
}

// Every column of each stored letter, by name, in the order of their ids.
std::vector<std::vector<std::string>> storedLetters(SQLite::Database& db) {
    std::vector<std::vector<std::string>> rows;
    SQLite::Statement stmt(db,
                           "SELECT msgid, objuid, sendbyme, username, usericonurl, posttime, content, \"read\" "
                           "FROM msg ORDER BY msgid");
    while (stmt.executeStep()) {
        std::vector<std::string> row;
        for (int i = 0; i < stmt.getColumnCount(); ++i)
            row.push_back(stmt.getColumn(i).isNull() ? "NULL" : stmt.getColumn(i).getString());
        rows.push_back(row);
    }
    return rows;
}

// A file of the earlier version keyed its letters by id alone. Moving them
// to the key of conversation and id keeps each letter whole: a read letter
// stays read, an unread one unread, and every other column as it was.
TEST_F(SocialDatabaseTest, MovingLettersToTheNewKeyKeepsEveryColumnAndBothReadMarks) {
    auto queue = SocialDatabase::openQueueForUser("me");
    ASSERT_TRUE(queue);
    queue->inDatabase([](SQLite::Database& db) {
        db.exec("CREATE TABLE msg (msgid TEXT PRIMARY KEY, objuid TEXT, sendbyme INTEGER, username TEXT, "
                "usericonurl TEXT, posttime TEXT, content TEXT, \"read\" INTEGER)");
        db.exec("INSERT INTO msg VALUES ('1', 'ann', 0, 'Ann', 'http://i/ann', '1400000100', 'unread one', 0)");
        db.exec("INSERT INTO msg VALUES ('2', 'bob', 1, 'Bob', 'http://i/bob', '1400000200', 'read one', 1)");
    });
    const std::vector<std::vector<std::string>> before = {
        {"1", "ann", "0", "Ann", "http://i/ann", "1400000100", "unread one", "0"},
        {"2", "bob", "1", "Bob", "http://i/bob", "1400000200", "read one", "1"}};
    queue->inDatabase([&](SQLite::Database& db) { ASSERT_EQ(storedLetters(db), before); });
    auto db = std::make_shared<SocialDatabase>(queue, "me");
    db->queue()->inDatabase([&](SQLite::Database& h) {
        EXPECT_EQ(h.execAndGet("SELECT pk FROM pragma_table_info('msg') WHERE name = 'objuid'").getInt(), 1)
            << "moved to the key of conversation and id";
        EXPECT_EQ(storedLetters(h), before);
    });
}

TEST_F(SocialDatabaseTest, FavouriteStates) {
    auto db = open("me");
    EXPECT_EQ(db->getFavoriteStatus("s1"), -1);
    db->addFavorite(*favorite("s1", FavoriteItem::kStatusUploadPending));
    EXPECT_EQ(db->getFavoriteStatus("s1"), 1);
    db->updateStatusByMD5sum("s1", 1, 2);
    EXPECT_EQ(db->getFavoriteStatus("s1"), 2);
    db->addFavorites({favorite("s2", 0), favorite("s3", 1)});
    EXPECT_EQ(db->getFavorites().size(), 2u);
    EXPECT_EQ(db->getFavoriteCount(), 2);
    EXPECT_EQ(db->getAllFavoriteCount(), 3);
    EXPECT_FALSE(db->isFavorite("s2"));
    EXPECT_TRUE(db->isFavorite("s3"));
    EXPECT_FALSE(db->isFavorite(std::nullopt));
    auto pending = db->getFirstPenddingFavorite();
    ASSERT_TRUE(pending);
    EXPECT_EQ(*pending->md5sum, "s2");
    EXPECT_EQ(pending->status, 0u);
    EXPECT_FALSE(db->removeFavorite(std::nullopt, 0));
    EXPECT_EQ(db->getAllFavoriteCount(), 3);
    EXPECT_TRUE(db->removeFavorite("s2", 0));
    EXPECT_EQ(db->getAllFavoriteCount(), 2);
}

TEST_F(SocialDatabaseTest, FirstPendingFavouriteWithSongIdPassesOverRowsWithout) {
    auto db = open("me");
    auto noId = favorite("", 1);
    noId->md5sum = std::nullopt;
    db->addFavorites({favorite("in-sync", 2), noId, favorite("", 0), favorite("c", 1), favorite("d", 0)});
    auto first = db->getFirstPenddingFavorite();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->md5sum.has_value());
    auto withId = db->getFirstPenddingFavorite(/*withSongID=*/true);
    ASSERT_TRUE(withId);
    EXPECT_EQ(withId->md5sum.value_or(""), "c");
    db->updateStatusByMD5sum("c", 1, 2);
    db->removeFavorite("d", 0);
    EXPECT_FALSE(db->getFirstPenddingFavorite(/*withSongID=*/true));
    EXPECT_TRUE(db->getFirstPenddingFavorite());
}

// Two answers of the service's list (and the song screen) may store the
// same songs in any order: each song is stored once, with the status it has.
TEST_F(SocialDatabaseTest, ASongIsStoredOnceWhateverAsksForItAgain) {
    auto db = open("me");
    ASSERT_TRUE(db->addFavorites({favorite("a", 2), favorite("b", 2)}));
    ASSERT_TRUE(db->updateStatusByMD5sum("a", 2, 0));  // unliked here, not yet sent
    ASSERT_TRUE(db->addFavorites({favorite("c", 2), favorite("b", 2), favorite("a", 2), favorite("c", 2)}));
    ASSERT_TRUE(db->addFavorite(*favorite("b", 1)));
    EXPECT_EQ(db->getAllFavoriteCount(), 3);
    EXPECT_EQ(db->getFavoriteStatus("a"), 0) << "a later answer does not bring an unliked song back";
    EXPECT_EQ(db->getFavoriteStatus("b"), 2);
    std::vector<std::string> shown;
    for (const auto& item : db->getFavorites()) shown.push_back(item->md5sum.value_or("?"));
    EXPECT_EQ(shown, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(db->getFavoriteCount(), 2);
}

// A list asked after the user's change speaks for it: a song unliked here
// (and the unlike confirmed) before the list was asked, then listed by the
// service again (liked again elsewhere), comes back. A change made while the
// list was on its way is newer than the list and stays.
TEST_F(SocialDatabaseTest, AListAskedAfterAnUnlikeBringsTheSongBackAndOneAskedBeforeDoesNot) {
    auto db = open("me");
    ASSERT_TRUE(db->addFavorites({favorite("a", 2), favorite("b", 2)}));
    ASSERT_TRUE(db->updateStatusByMD5sum("a", 2, 0));
    ASSERT_TRUE(db->removeFavorite("a", 0));
    const auto askedAfter = FavoriteChangeLog::mark();
    ASSERT_TRUE(db->addFavorites({favorite("a", 2)}, askedAfter));
    EXPECT_EQ(db->getFavoriteStatus("a"), 2) << "listed again after the unlike: it comes back";

    const auto askedBefore = FavoriteChangeLog::mark();
    ASSERT_TRUE(db->updateStatusByMD5sum("b", 2, 0));
    ASSERT_TRUE(db->removeFavorite("b", 0));
    ASSERT_TRUE(db->addFavorites({favorite("b", 2)}, askedBefore));
    EXPECT_FALSE(db->isFavorite("b")) << "an answer older than the unlike does not undo it";
}

// A table written while each answer was stored as it came holds songs more
// than once: each is shown and counted once, and no row is dropped.
TEST_F(SocialDatabaseTest, ATableThatAlreadyHoldsASongTwiceShowsItOnceAndKeepsEveryRow) {
    auto db = open("me");
    db->queue()->inDatabase([](SQLite::Database& h) {
        h.exec("INSERT INTO feedfavorite (name, artist, md5sum, timeline, isCollected) VALUES "
               "('One', 'a', 'm1', '100', 2), ('Two', 'a', 'm2', '200', 2), ('One', 'a', 'm1', '100', 2), "
               "('Two', 'a', 'm2', '200', 1), ('Three', 'a', 'm3', '', 0), ('Three', 'a', 'm3', '', 1), "
               "('None', 'a', NULL, '', 2), ('None', 'a', NULL, '', 2)");
    });
    db = open("me");  // as at the next start
    std::vector<std::string> shown;
    for (const auto& item : db->getFavorites()) shown.push_back(item->md5sum.value_or("-"));
    EXPECT_EQ(shown, (std::vector<std::string>{"m1", "m2", "m3", "-", "-"}));
    EXPECT_EQ(db->getFavoriteCount(), 5);
    EXPECT_EQ(db->getAllFavoriteCount(), 8) << "nothing stored is lost";
    ASSERT_TRUE(db->addFavorites({favorite("m1", 2), favorite("m3", 2)}));
    EXPECT_EQ(db->getAllFavoriteCount(), 8);
    // Unliked, the song is gone from the list, all its rows with it.
    ASSERT_TRUE(db->updateStatusByMD5sum("m1", 2, 0));
    shown.clear();
    for (const auto& item : db->getFavorites()) shown.push_back(item->md5sum.value_or("-"));
    EXPECT_EQ(shown, (std::vector<std::string>{"m2", "m3", "-", "-"}));
}

TEST_F(SocialDatabaseTest, RestoredUserAtLaunchLosesNoOldHistory) {
    writeFixture(OldGenerationFile::path(), "old_generation.sql");
    // Launch order: the restored user's database opens before the main
    // database imports the old history.
    signIn("me");
    auto db = open("me");
    EXPECT_EQ(db->getFavoriteCount(), 2);
    auto favorites = db->getFavorites();
    EXPECT_EQ(*favorites[0]->md5sum, "1002");  // newest first
    EXPECT_EQ(*favorites[0]->name, "Liked Two");
    EXPECT_EQ(favorites[0]->status, FavoriteItem::kStatusUploadPending);
    EXPECT_EQ(importOldHistory(), 0u);  // already moved
    auto history = VelmoDatabase::getAllDisplayableHistorys("history2m");
    ASSERT_EQ(history.size(), 2u);  // the unrecognised row is never imported
    EXPECT_EQ(history[0]->tracks.at(0).title, "Second");
    EXPECT_EQ(history[0]->userID.value_or(""), "me");
    EXPECT_FALSE(OldGenerationFile::exists());
    // A second user imports nothing.
    EXPECT_EQ(open("other")->getAllFavoriteCount(), 0);
}

TEST_F(SocialDatabaseTest, HistoryFirstThenFavouritesAtFirstLogin) {
    writeFixture(OldGenerationFile::path(), "old_generation.sql");
    EXPECT_EQ(importOldHistory(), 2u);
    EXPECT_EQ(importOldHistory(), 0u);  // second launch imports nothing
    EXPECT_TRUE(OldGenerationFile::exists());    // favourites still waiting for a user
    auto history = VelmoDatabase::getAllDisplayableHistorys("history2m");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_FALSE(history[0]->userID.has_value());
    open("first");
    EXPECT_FALSE(OldGenerationFile::exists());
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 2u);
}

// The old rows leave the file together with their import, never after it: a
// file that cannot give them up at one start (read-only to its user, or held
// by another program that reads or writes it) keeps them for a later start,
// which imports them once. At every start each old row stands in exactly one
// place.
TEST_F(SocialDatabaseTest, AnOldFileThatCannotGiveUpItsRowsAtOneStartIsImportedOnce) {
    namespace fs = std::filesystem;
    const auto file = OldGenerationFile::path();
    auto imported = [] { return static_cast<std::int64_t>(VelmoDatabase::getAllDisplayableHistorys("history2m").size()); };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<SQLite::Database>()> hold;
    } cases[] = {
        {"read by another program",
         [&] {
             auto other = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
             other->exec("BEGIN");
             other->execAndGet("SELECT count(*) FROM history");
             return other;
         }},
        {"written by another program",
         [&] {
             auto other = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
             other->exec("BEGIN IMMEDIATE");
             return other;
         }},
        // Binds only a user without the right to write any file (not root).
        {"read-only to its user",
         [&] {
             fs::permissions(file, fs::perms::owner_read);
             return std::unique_ptr<SQLite::Database>();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoDatabase::closeForRelaunch();
        fs::remove(documents() / VelmoDatabase::kFileName);
        writeFixture(file, "old_generation.sql");
        {
            const auto held = c.hold();
            importOldHistory();
            EXPECT_EQ(imported() + oldRows(), 2) << "each old row in one place";
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        VelmoDatabase::closeForRelaunch();
        importOldHistory();
        VelmoDatabase::closeForRelaunch();
        importOldHistory();
        EXPECT_EQ(imported(), 2) << "imported once, nothing lost";
        EXPECT_EQ(oldRows(), 0);
        fs::remove(file);
    }
}

// The liked songs of an old file that cannot give them up at a start (held
// by another program, read-only) stay in it for a later start: imported at
// each start instead, a song the user removed meanwhile came back at the
// next one.
TEST_F(SocialDatabaseTest, AnOldFileThatCannotGiveUpItsFavouritesAtOneStartImportsThemOnce) {
    namespace fs = std::filesystem;
    const auto file = OldGenerationFile::path();
    auto oldFavorites = [&]() -> std::int64_t {
        if (!fs::exists(file)) return 0;
        SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT count(*) FROM favorites").getInt64();
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<SQLite::Database>()> hold;
    } cases[] = {
        {"read by another program",
         [&] {
             auto other = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
             other->exec("BEGIN");
             other->execAndGet("SELECT count(*) FROM favorites");
             return other;
         }},
        {"written by another program",
         [&] {
             auto other = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
             other->exec("BEGIN IMMEDIATE");
             return other;
         }},
        // Binds only a user without the right to write any file (not root).
        {"read-only to its user",
         [&] {
             fs::permissions(file, fs::perms::owner_read);
             return std::unique_ptr<SQLite::Database>();
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uid = "old" + std::to_string(++n);
        writeFixture(file, "old_generation.sql");
        {
            const auto held = c.hold();
            EXPECT_EQ(open(uid)->getAllFavoriteCount() + oldFavorites(), 2) << "each old song in one place";
        }
        // Root writes a read-only file: it was imported whole and went.
        if (fs::exists(file)) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        open(uid);
        EXPECT_EQ(open(uid)->getAllFavoriteCount(), 2) << "imported once, nothing lost";
        EXPECT_EQ(oldFavorites(), 0);
        fs::remove(file);
    }
}

// The old rows are taken out of their file before the new table stores
// them; when it refuses them (here a unique index; a full disk would do the
// same) they are all still in the file, for the next start.
TEST_F(SocialDatabaseTest, OldRowsTheNewTableRefusesStayInTheirFile) {
    writeFixture(OldGenerationFile::path(), "old_generation.sql");
    auto refuseASecondRow = [](const char* sql) {
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) { db.exec(sql); }));
    };
    refuseASecondRow("CREATE UNIQUE INDEX one_row ON history2m (path)");
    EXPECT_EQ(importOldHistory(), 0u);
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys("history2m").empty());
    EXPECT_EQ(oldRows(), 2) << "nothing lost";
    refuseASecondRow("DROP INDEX one_row");
    EXPECT_EQ(importOldHistory(), 2u);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 2u);
}

// The liked songs leave the old file only once the new store kept them:
// when it refuses them (here a unique index; a full disk would do the same)
// they all stay in the file for a later start, which imports them once.
TEST_F(SocialDatabaseTest, LikedSongsTheNewStoreRefusesStayInTheOldFile) {
    auto oldFavorites = [] {
        SQLite::Database db(OldGenerationFile::path().string(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT count(*) FROM favorites").getInt64();
    };
    writeFixture(OldGenerationFile::path(), "old_generation.sql");
    EXPECT_FALSE(OldGenerationFile::importFavorites([](const auto&) { return false; }));
    EXPECT_EQ(oldFavorites(), 2) << "a store that refused them lost them";

    // Both old songs are by one singer: a second row is refused.
    const auto queue = SocialDatabase::openQueueForUser("me");
    SocialDatabaseSchema::createTables(*queue);
    ASSERT_TRUE(queue->inDatabase(
        [](SQLite::Database& db) { db.exec("CREATE UNIQUE INDEX one_song_a_singer ON feedfavorite (artist)"); }));
    EXPECT_EQ(open("me")->getAllFavoriteCount(), 0);
    EXPECT_EQ(oldFavorites(), 2) << "refused by the new store, and taken out of the old file anyway";
    ASSERT_TRUE(queue->inDatabase([](SQLite::Database& db) { db.exec("DROP INDEX one_song_a_singer"); }));
    EXPECT_EQ(open("me")->getAllFavoriteCount(), 2);
    EXPECT_EQ(open("me")->getAllFavoriteCount(), 2) << "imported once";
}

// The program never made the old file's triggers, so they never run: not
// one that would refuse the rows' removal, nor one that would put them back.
TEST_F(SocialDatabaseTest, AnOldFilesOwnTriggersNeverRunAtItsImport) {
    writeFixture(OldGenerationFile::path(), "old_generation.sql");
    writeDatabase(OldGenerationFile::path(),
                  "CREATE TRIGGER refuse BEFORE DELETE ON history WHEN old.ID = 1 BEGIN SELECT RAISE(ABORT, 'kept'); END;"
                  "CREATE TRIGGER putBack AFTER DELETE ON history BEGIN INSERT INTO history (resultStr, date, datetime, "
                  "searchtype) VALUES (old.resultStr, old.date, old.datetime, old.searchtype); END;");
    EXPECT_EQ(importOldHistory(), 2u);
    EXPECT_EQ(oldRows(), 0);
    EXPECT_EQ(importOldHistory(), 0u);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 2u);
}

TEST_F(SocialDatabaseTest, DamagedOldFileIsKeptAndImportsNothing) {
    { std::ofstream(OldGenerationFile::path()) << std::string(2048, 'q'); }
    EXPECT_EQ(importOldHistory(), 0u);
    EXPECT_EQ(open("me")->getAllFavoriteCount(), 0);
    EXPECT_TRUE(OldGenerationFile::exists());
}

TEST_F(SocialDatabaseTest, WithoutOldFileTheImportDoesNothing) {
    EXPECT_EQ(importOldHistory(), 0u);
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys("history2m").empty());
}

}  // namespace
