#include "storage/DBDownloadItem.h"

#include <cstdio>
#include <filesystem>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "platform/foundation/RunLoop.h"
#include "storage/DBDownloadRemoval.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/SqlUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

using Items = std::vector<std::shared_ptr<DBDownloadItem>>;

std::shared_ptr<DBDownloadItem> readRow(SQLite::Statement& stmt) {
    auto item = std::make_shared<DBDownloadItem>();
    item->md5sum = SqlUtils::optionalText(stmt, "md5sum");
    item->title = SqlUtils::optionalText(stmt, "title");
    item->artist = SqlUtils::optionalText(stmt, "artist");
    item->album = SqlUtils::optionalText(stmt, "album");
    item->state = stmt.getColumn("state").getInt();
    item->userID = SqlUtils::optionalText(stmt, "userid");
    // A signed 32-bit read: the pushed marker comes back as -1.
    item->serverID = static_cast<std::int32_t>(static_cast<std::uint32_t>(SqlUtils::integer(stmt, "serverid")));
    item->removed = stmt.getColumn("removed").getInt();
    item->time = SqlUtils::optionalText(stmt, "time");
    return item;
}

Items query(const char* sql, const std::optional<std::string>& bound = std::nullopt) {
    Items items;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, sql);
        if (bound) stmt.bind(1, *bound);
        while (stmt.executeStep()) items.push_back(readRow(stmt));
    });
    return items;
}

template <typename Bind>
bool update(const char* sql, Bind bind) {
    bool ok = false;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, sql);
        bind(stmt);
        ok = SqlUtils::run(stmt);
    });
    return ok;
}

std::string nowText() {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", platform::RunLoop::main().clock()->secondsSince1970());
    return buffer;
}

}  // namespace

bool DBDownloadItem::isLocalFileExist() const {
    std::error_code ec;
    return std::filesystem::exists(DownloadFileLocation::pathForDownloadedFileWithTitle(title, artist), ec);
}

void DBDownloadItem::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS download (md5sum TEXT PRIMARY KEY, album TEXT, title TEXT, "
                          "artist TEXT, state INTEGER, userid TEXT DEFAULT NULL, serverid INTEGER DEFAULT 0, "
                          "removed INTEGER DEFAULT 0, time TEXT)");
}

void DBDownloadItem::upgradeTable_0_2(SQLite::Database& db) {
    // Each step on its own: a column that is already there fails quietly and
    // the next one still runs.
    SqlUtils::execQuietly(db, "ALTER TABLE download ADD COLUMN userid TEXT");
    SqlUtils::execQuietly(db, "ALTER TABLE download ADD COLUMN serverid INTEGER DEFAULT 0");
    SqlUtils::execQuietly(db, "ALTER TABLE download ADD COLUMN removed INTEGER DEFAULT 0");
    SqlUtils::execQuietly(db, "ALTER TABLE download ADD COLUMN time TEXT");
}

std::int32_t DBDownloadItem::getDownloadCount() {
    std::int32_t count = 0;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        count = db.execAndGet("SELECT count(md5sum) FROM download WHERE removed = 0").getInt();
    });
    return count;
}

std::vector<std::shared_ptr<DBDownloadItem>> DBDownloadItem::getAllDownloading() {
    auto items = query("SELECT * FROM download WHERE state != 4 AND removed = 0 ORDER BY time ASC");
    // After a start every unfinished download comes back paused.
    for (auto& item : items) item->state = kStatePaused;
    return items;
}

std::vector<std::shared_ptr<DBDownloadItem>> DBDownloadItem::getAllDownloaded() {
    return query("SELECT * FROM download WHERE state = 4 AND removed = 0 ORDER BY time DESC");
}

std::vector<std::shared_ptr<DBDownloadItem>> DBDownloadItem::getAllPushableDownloadedItemsWithUserID(
    const std::string& userID) {
    return query("SELECT * FROM download WHERE state = 4 AND removed = 0 AND serverid = 0 AND userid = ?", userID);
}

std::vector<std::string> DBDownloadItem::getAllRemovableDownloadedItemsWithUserID(const std::string& userID) {
    std::vector<std::string> md5s;
    for (auto& item : query("SELECT * FROM download WHERE state = 4 AND removed = 1 AND serverid > 0 AND userid = ?",
                            userID))
        md5s.push_back(item->md5sum.value_or(""));
    return md5s;
}

std::vector<DBDownloadItem::SentRemoval> DBDownloadItem::getAllOwedRemovalsWithUserID(const std::string& userID) {
    std::vector<SentRemoval> owed;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        // A song removed after being downloaded again over a removal is owed
        // whatever its state: the service may list it from before. A listed
        // row under the revived marker without a removal kept apart was
        // written by an earlier version, which kept the removal in the row.
        SQLite::Statement stmt(db,
                               "SELECT md5sum, removed, serverid FROM download WHERE userid = ? AND "
                               "((removed = 1 AND serverid > 0 AND (state = 4 OR serverid = ?)) OR "
                               "(removed = 0 AND serverid = ?))");
        stmt.bind(1, userID);
        stmt.bind(2, static_cast<std::int64_t>(kRevivedMarker));
        stmt.bind(3, static_cast<std::int64_t>(kRevivedMarker));
        while (stmt.executeStep())
            owed.push_back({SqlUtils::optionalText(stmt, "md5sum").value_or(""), stmt.getColumn("removed").getInt(),
                            SqlUtils::integer(stmt, "serverid")});
        for (auto& md5sum : DBDownloadRemoval::owedSongs(db, userID)) {
            SentRemoval removal;
            removal.md5sum = std::move(md5sum);
            removal.keptApart = true;
            owed.push_back(std::move(removal));
        }
    });
    return owed;
}

std::vector<std::shared_ptr<DBDownloadItem>> DBDownloadItem::getAllFinished(SQLite::Database& db) {
    Items items;
    SQLite::Statement stmt(db, "SELECT * FROM download WHERE state = 4");
    while (stmt.executeStep()) items.push_back(readRow(stmt));
    return items;
}

namespace {

// The insert of a record for the given owner, with an optional tail (a
// conflict clause), inside a block of the main database queue.
bool insertRow(SQLite::Database& db, const DBDownloadItem& item, const std::optional<std::string>& owner,
               std::int64_t serverID, std::int32_t removed, const char* onConflict) {
    const std::string sql = std::string(
                                "INSERT INTO download (md5sum, album, title, artist, state, userid, serverid, removed, "
                                "time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)") +
                            onConflict;
    SQLite::Statement stmt(db, sql);
    SqlUtils::bindText(stmt, 1, item.md5sum);
    SqlUtils::bindText(stmt, 2, item.album);
    SqlUtils::bindText(stmt, 3, item.title);
    SqlUtils::bindText(stmt, 4, item.artist);
    stmt.bind(5, item.state);
    SqlUtils::bindText(stmt, 6, owner);
    stmt.bind(7, serverID);
    stmt.bind(8, removed);
    SqlUtils::bindText(stmt, 9, item.time);
    return SqlUtils::run(stmt);
}

// The owner of a row whose removal the service may still list, when it has one.
std::optional<std::string> ownerOfUnconfirmedRemoval(SQLite::Database& db, const std::string& md5sum) {
    SQLite::Statement stmt(db,
                           "SELECT userid FROM download WHERE md5sum = ? AND removed = 1 AND serverid > 0 AND "
                           "userid IS NOT NULL");
    stmt.bind(1, md5sum);
    if (!stmt.executeStep()) return std::nullopt;
    return SqlUtils::text(stmt, "userid");
}

}  // namespace

bool DBDownloadItem::addDownloadItem(const DBDownloadItem& item) {
    // Rows pulled from the service already name their user; a download
    // started here belongs to whoever is signed in now.
    const auto owner = item.userID ? item.userID : VelmoDatabase::currentUserID();
    bool ok = false;
    VelmoDatabase::queue()->inDatabase(
        [&](SQLite::Database& db) { ok = insertRow(db, item, owner, item.serverID, item.removed, ""); });
    return ok;
}

bool DBDownloadItem::isStored(const std::string& md5sum) {
    bool stored = false;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT 1 FROM download WHERE md5sum = ? LIMIT 1");
        stmt.bind(1, md5sum);
        stored = stmt.executeStep();
    });
    return stored;
}

bool DBDownloadItem::storePulled(const DBDownloadItem& item, SQLite::Database& db) {
    return insertRow(db, item, item.userID, item.serverID, item.removed, " ON CONFLICT(md5sum) DO NOTHING");
}

bool DBDownloadItem::addOrReviveDownloadItem(const DBDownloadItem& item) {
    // A download made here belongs to whoever makes it, whatever the record
    // carries from an earlier run.
    const auto owner = VelmoDatabase::currentUserID();
    return VelmoDatabase::queue()->inTransaction([&](SQLite::Database& db, bool& rollback) {
        // A removal the service has not confirmed may still leave the old
        // entry in the earlier owner's list: it stays his to send, apart
        // from the row, which now goes to the new owner.
        if (item.md5sum)
            if (auto earlier = ownerOfUnconfirmedRemoval(db, *item.md5sum))
                DBDownloadRemoval::keep(db, *item.md5sum, *earlier);
        // Pushing the song for a user who still owes its removal would list
        // it twice: the row waits until the service confirms that removal.
        const bool waits = item.md5sum && owner && DBDownloadRemoval::isOwed(db, *item.md5sum, *owner);
        // A removed row would otherwise refuse the insert and keep its mark,
        // and the song, downloaded again, would vanish from the list at the
        // next start.
        rollback = !insertRow(db, item, owner, waits ? kRevivedMarker : 0, 0,
                              " ON CONFLICT(md5sum) DO UPDATE SET album = excluded.album, title = excluded.title, "
                              "artist = excluded.artist, state = excluded.state, userid = excluded.userid, "
                              "serverid = excluded.serverid, removed = 0, time = excluded.time "
                              "WHERE download.removed != 0");
    });
}

bool DBDownloadItem::updateDownloadItemDownloadState(const DBDownloadItem& item) {
    if (item.state == kStateDownloaded) {
        const auto now = nowText();
        return update("UPDATE download SET state = 4, time = ? WHERE md5sum = ?", [&](SQLite::Statement& stmt) {
            stmt.bind(1, now);
            SqlUtils::bindText(stmt, 2, item.md5sum);
        });
    }
    return update("UPDATE download SET state = ? WHERE md5sum = ?", [&](SQLite::Statement& stmt) {
        stmt.bind(1, item.state);
        SqlUtils::bindText(stmt, 2, item.md5sum);
    });
}

bool DBDownloadItem::markDownloadItemRemoved(const DBDownloadItem& item) {
    return update("UPDATE download SET removed = ? WHERE md5sum = ?", [&](SQLite::Statement& stmt) {
        stmt.bind(1, item.removed);
        SqlUtils::bindText(stmt, 2, item.md5sum);
    });
}

bool DBDownloadItem::markDownloadItemRemoved(const std::vector<std::string>& md5sums, std::int32_t removed) {
    return VelmoDatabase::queue()->inTransaction([&](SQLite::Database& db, bool&) {
        SQLite::Statement stmt(db, "UPDATE download SET removed = ? WHERE md5sum = ?");
        for (const auto& md5 : md5sums) {
            stmt.tryReset();  // a refused row must not end the batch
            stmt.bind(1, removed);
            stmt.bind(2, md5);
            SqlUtils::run(stmt);
        }
    });
}

bool DBDownloadItem::markDownloadItemsRemoved(const std::vector<std::optional<std::string>>& md5sums,
                                              SQLite::Database& db) {
    SQLite::Statement stmt(db, "UPDATE download SET removed = 1 WHERE md5sum = ?");
    bool every = true;
    for (const auto& md5 : md5sums) {
        stmt.tryReset();  // a refused row must not end the batch
        SqlUtils::bindText(stmt, 1, md5);
        every = SqlUtils::run(stmt) && every;
    }
    return every;
}

std::optional<int> DBDownloadItem::confirmDownloadItemsRemoved(const std::string& userID,
                                                              const std::vector<SentRemoval>& sent) {
    int pushable = 0;
    const bool ok = VelmoDatabase::queue()->inTransaction(
        [&](SQLite::Database& db, bool&) { pushable = confirmDownloadItemsRemoved(userID, sent, db); });
    if (!ok) return std::nullopt;
    return pushable;
}

int DBDownloadItem::confirmDownloadItemsRemoved(const std::string& userID, const std::vector<SentRemoval>& sent,
                                                SQLite::Database& db) {
    int pushable = 0;
    // The old entry is gone: the user's song downloaded again meanwhile
    // goes out as new. Another user's row waits for his own removals.
    SQLite::Statement revived(
        db, "UPDATE download SET serverid = 0 WHERE md5sum = ? AND userid = ? AND removed = 0 AND serverid = ?");
    // Only the removal that was sent is confirmed: a row removed again
    // since (now under the revived marker) keeps its own removal owed.
    SQLite::Statement confirmed(db,
                                "UPDATE download SET removed = 2 WHERE md5sum = ? AND userid = ? AND removed = 1 "
                                "AND serverid = ? AND ? = 1");
    for (const auto& removal : sent) {
        // The service drops every entry of the song in the user's list,
        // and no push of his is on its way meanwhile: a removal kept
        // apart since this one was sent is answered by it as well.
        DBDownloadRemoval::settle(db, removal.md5sum, userID);
        revived.tryReset();  // a refused row must not end the batch
        revived.bind(1, removal.md5sum);
        revived.bind(2, userID);
        revived.bind(3, static_cast<std::int64_t>(kRevivedMarker));
        if (SqlUtils::run(revived)) pushable += db.getChanges();
        if (removal.keptApart) continue;
        confirmed.tryReset();
        confirmed.bind(1, removal.md5sum);
        confirmed.bind(2, userID);
        confirmed.bind(3, removal.serverID);
        confirmed.bind(4, removal.removed);
        SqlUtils::run(confirmed);
    }
    return pushable;
}

bool DBDownloadItem::updateDownloadItemUserID(const std::string& userID) {
    return update(
        "UPDATE download SET userid = ?1, serverid = CASE WHEN EXISTS (SELECT 1 FROM download_removal r WHERE "
        "r.md5sum = download.md5sum AND r.userid = ?1) THEN ?2 ELSE 0 END WHERE removed = 0 AND serverid = 0 AND "
        "userid IS NULL",
        [&](SQLite::Statement& stmt) {
            stmt.bind(1, userID);
            stmt.bind(2, static_cast<std::int64_t>(kRevivedMarker));
        });
}

bool DBDownloadItem::markDownloadItemPushed(const std::string& md5sum) {
    return VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) { markDownloadItemsPushed({md5sum}, db); });
}

void DBDownloadItem::markDownloadItemsPushed(const std::vector<std::string>& md5sums, SQLite::Database& db) {
    SQLite::Statement stmt(db, "UPDATE download SET serverid = ? WHERE md5sum = ?");
    for (const auto& md5sum : md5sums) {
        stmt.tryReset();  // a refused row must not end the batch
        stmt.bind(1, static_cast<std::int64_t>(kPushedMarker));
        stmt.bind(2, md5sum);
        SqlUtils::run(stmt);
    }
}

std::string DBDownloadItem::getDownloadMaxServerIDwithUserID(const std::string& userID) {
    std::int64_t max = 0;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        // The service's ids only: the markers are stored above the 32-bit range.
        SQLite::Statement stmt(
            db, "SELECT max(serverid) FROM download WHERE userid = ? AND serverid > 0 AND serverid <= 2147483647");
        stmt.bind(1, userID);
        if (stmt.executeStep() && !stmt.getColumn(0).isNull()) max = stmt.getColumn(0).getInt64();
    });
    return std::to_string(max);
}
