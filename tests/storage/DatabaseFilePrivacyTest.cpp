/*
 * Checks that a database opened through DatabaseQueue, and its rollback journal or write-ahead
 * log, are made with mode 0600 once makeNewFilesPrivate has run, in both the DELETE and the WAL
 * journal modes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/DataRootPrivacy.h"
#include "storage/DatabaseQueue.h"
#include "storage/StorageTest.h"

namespace fs = std::filesystem;

namespace {

class DatabaseFilePrivacyTest : public storagetest::StorageTest {};

// Returns the permission bits, or 0 when stat fails, so a journal that was never made fails the
// 0600 check.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

}  // namespace

// Letters and history are private: SQLite makes the database and its
// journals with the process's mask, which the program's start makes its
// user's alone.
TEST_F(DatabaseFilePrivacyTest, ADatabaseAndItsJournalsAreTheUsersAlone) {
    // A common group- and world-readable mask is set first, so the test shows makeNewFilesPrivate
    // overrides it; the old mask is put back at the end.
    const mode_t usual = ::umask(022);
    platform::DataRootPrivacy::makeNewFilesPrivate();
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        const fs::path file = documents() / (std::string("private-") + mode + ".db");
        auto queue = DatabaseQueue::open(file);
        ASSERT_TRUE(queue->isOpen());
        mode_t journal = 0, wal = 0;
        ASSERT_TRUE(queue->inDatabase([&](SQLite::Database& db) {
            db.exec(std::string("PRAGMA journal_mode = ") + mode);
            db.exec("CREATE TABLE t (v TEXT)");
        }));
        // The journal's mode is read inside the transaction, while the file exists; in DELETE mode
        // the journal is removed at commit.
        ASSERT_TRUE(queue->inTransaction([&](SQLite::Database& db, bool&) {
            db.exec("INSERT INTO t VALUES ('letter')");
            journal = modeOf(fs::path(file.string() + "-journal"));
            wal = modeOf(fs::path(file.string() + "-wal"));
        }));
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(std::string(mode) == "DELETE" ? journal : wal, 0600u);
    }
    ::umask(usual);
}
