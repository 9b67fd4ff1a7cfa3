/*
 * Keeps the local-music table, whose rows come from library songs keyed by persistent id and from
 * finished downloads whose file is on disk; every insert goes through insertRow, which also fills
 * the first-letter columns. Writes go through the DatabaseQueue: library imports in transactions
 * of kSongsAStep rows, and the download scan in one transaction. The overloads taking a
 * SQLite::Database are for callers already inside a queue block. Reads rebuild DBLocalItem objects
 * and resolve downloaded paths against this run's caches directory.
 */
#include "storage/DBLocalItem.h"

#include <algorithm>
#include <filesystem>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "common/FileInside.h"
#include "common/PinYin.h"
#include "platform/foundation/Directories.h"
#include "storage/DBDownloadItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/SqlUtils.h"

namespace {

constexpr const char* kInsertSql =
    "INSERT INTO local (md5sum, isFromItunes, album, title, artist, path, firstLetterTitle, firstLetterArtist) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// Binds the eight columns in kInsertSql order and derives the two first-letter columns from title
// and artist, so callers never pass them. Any SQLite::Exception while preparing, binding or
// running becomes false, so one refused row does not abort the caller's loop or transaction.
bool insertRow(SQLite::Database& db, const std::string& md5sum, bool fromLibrary, const std::string& album,
               const std::string& title, const std::string& artist, const std::string& path) {
    try {
        SQLite::Statement stmt(db, kInsertSql);
        stmt.bind(1, md5sum);
        stmt.bind(2, fromLibrary ? 1 : 0);
        stmt.bind(3, album);
        stmt.bind(4, title);
        stmt.bind(5, artist);
        stmt.bind(6, path);
        stmt.bind(7, PinYin::getFirstLetter(title));
        stmt.bind(8, PinYin::getFirstLetter(artist));
        return SqlUtils::run(stmt);
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool fileExists(const std::filesystem::path& p) {
    // The error_code overload turns a filesystem error into false instead of a throw, and
    // is_regular_file makes a directory, a missing path or an empty path false too.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

bool DBLocalItem::isLocalFileExist() const { return fileExists(path); }

void DBLocalItem::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS local (md5sum TEXT PRIMARY KEY, isFromItunes BOOL, album TEXT, "
                          "title TEXT, artist TEXT, path TEXT, firstLetterTitle TEXT, firstLetterArtist TEXT)");
}

void DBLocalItem::addtoLocalWithItems(const std::vector<LocalMediaCollection>& collections,
                                      const std::function<void()>& block, DatabaseQueue& queue) {
    // Flattened to pointers into the caller's collections, which stay valid for this call, so
    // shares can be cut by index across collection boundaries.
    std::vector<const LocalMediaItem*> songs;
    for (const auto& collection : collections)
        for (const auto& item : collection) songs.push_back(&item);
    // A share of the songs a transaction: a folder of ten thousand songs in
    // one block held every read of the screen behind it. A scan ended
    // half-way keeps the shares it stored, and the next one skips them.
    for (std::size_t first = 0; first < songs.size(); first += kSongsAStep) {
        // With 1200 songs and kSongsAStep 500, the shares are [0,500), [500,1000) and [1000,1200);
        // min keeps the last share from running past the end.
        const std::size_t end = std::min(songs.size(), first + kSongsAStep);
        queue.inTransaction([&](SQLite::Database& db, bool&) {
            for (std::size_t i = first; i < end; ++i) {
                // block runs only when insertRow reports true and block is non-empty, so counting
                // its calls counts rows added, not songs seen.
                const auto& item = *songs[i];
                // A song already listed fails on its key and is skipped.
                if (insertRow(db, std::to_string(item.persistentID), true, item.albumTitle.value_or(""),
                              item.title.value_or(""), item.artist.value_or(""), item.assetURL.value_or("")) &&
                    block)
                    block();
            }
        });
    }
}

void DBLocalItem::scanDownloadedItemInLocal(const std::function<void()>& block, DatabaseQueue& queue) {
    queue.inTransaction([&](SQLite::Database& db, bool& rollback) {
        try {
            for (const auto& download : DBDownloadItem::getAllFinished(db)) {
                // The file is found from title and artist, not from a stored path, so a download
                // whose file is gone is skipped by the next line.
                const auto file = DownloadFileLocation::pathForDownloadedFileWithTitle(download->title,
                                                                                      download->artist);
                if (!fileExists(file)) continue;
                if (insertRow(db, download->md5sum.value_or(""), false, download->album.value_or(""),
                              download->title.value_or(""), download->artist.value_or(""), file.string()) &&
                    block)
                    block();
            }
        } catch (const std::exception&) {
            // Nothing of a scan that broke half-way stays.
            rollback = true;
        }
    });
}

bool DBLocalItem::addToLocalWithMD5(const std::string& md5sum, const std::string& title, const std::string& album,
                                    const std::string& artist, const std::string& path, DatabaseQueue& queue) {
    // The file is checked before entering the queue, so a missing file returns false without a
    // queue turn; ok also stays false if the block never runs.
    if (!fileExists(path)) return false;
    bool ok = false;
    queue.inDatabase(
        [&](SQLite::Database& db) { ok = insertRow(db, md5sum, false, album, title, artist, path); });
    return ok;
}

bool DBLocalItem::addToLocalWithMD5(const std::string& md5sum, const std::string& title, const std::string& album,
                                    const std::string& artist, const std::string& path, SQLite::Database& db) {
    return fileExists(path) && insertRow(db, md5sum, false, album, title, artist, path);
}

std::int32_t DBLocalItem::getLocalCount(DatabaseQueue& queue) {
    std::int32_t count = 0;
    queue.inDatabase([&](SQLite::Database& db) { count = db.execAndGet("SELECT count(*) FROM local").getInt(); });
    return count;
}

std::vector<std::shared_ptr<DBLocalItem>> DBLocalItem::getAllLocal(DatabaseQueue& queue) {
    std::vector<std::shared_ptr<DBLocalItem>> items;
    // Looked up once, outside the queue block, and used for every downloaded row.
    const auto caches = platform::Directories::standard().caches();
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT * FROM local");
        while (stmt.executeStep()) {
            auto item = std::make_shared<DBLocalItem>();
            item->md5sum = SqlUtils::text(stmt, "md5sum");
            item->isFromItunes = SqlUtils::integer(stmt, "isFromItunes") != 0;
            item->title = SqlUtils::text(stmt, "title");
            item->artist = SqlUtils::text(stmt, "artist");
            item->album = SqlUtils::text(stmt, "album");
            item->path = SqlUtils::text(stmt, "path");
            // Downloaded files are found by name in today's caches directory,
            // wherever the directories lived when the row was written.
            if (!item->isFromItunes) {
                const auto file = fileInside(caches, item->path);
                // When no file is found, path is left empty, and isLocalFileExist then reports the
                // file as absent.
                item->path = file ? file->string() : std::string();
            }
            items.push_back(item);
        }
    });
    return items;
}

bool DBLocalItem::removeSongsFromLocal(const std::vector<std::optional<std::string>>& md5sums, SQLite::Database& db) {
    // One prepared statement serves every md5sum; nullopt entries are skipped, and an empty list
    // returns true.
    SQLite::Statement stmt(db, "DELETE FROM local WHERE md5sum = ?");
    bool every = true;
    for (const auto& md5 : md5sums) {
        if (!md5) continue;
        stmt.tryReset();  // a refused row must not end the batch
        stmt.bind(1, *md5);
        // run comes before && so that each delete still executes after an earlier one failed;
        // every only records that some delete failed.
        every = SqlUtils::run(stmt) && every;
    }
    return every;
}

bool DBLocalItem::removeSongFromLocal(const std::optional<std::string>& md5sum, DatabaseQueue& queue) {
    // A nullopt key returns false without touching the queue.
    if (!md5sum) return false;
    bool ok = false;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "DELETE FROM local WHERE md5sum = ?");
        stmt.bind(1, *md5sum);
        ok = SqlUtils::run(stmt);
    });
    return ok;
}
