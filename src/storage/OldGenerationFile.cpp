#include "storage/OldGenerationFile.h"

#include <cstdio>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "platform/foundation/Directories.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/ForeignSchema.h"
#include "storage/LegacyTime.h"
#include "storage/SqlUtils.h"
#include "storage/TemporaryFilesVfs.h"

namespace {

struct OldRow {
    std::string time;
    std::string result;
};

// The old file, or nothing (with one clear line) when it cannot be read.
std::unique_ptr<SQLite::Database> openOld() {
    if (!OldGenerationFile::exists()) return nullptr;
    try {
        // Read as any database file the program finds: its temporary files
        // inside the data root, no trigger or view of the file's run, and
        // its reads bounded in work.
        const auto file = OldGenerationFile::path();
        auto db = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE, 0,
                                                     TemporaryFilesVfs::forFolder(file.parent_path()));
        static thread_local ForeignSchema::WorkBudget budget;
        budget.restart();
        ForeignSchema::boundWork(*db, &budget);
        db->exec("SELECT count(*) FROM sqlite_master");
        ForeignSchema::neverRun(*db);
        return db;
    } catch (const SQLite::Exception& e) {
        std::fprintf(stderr, "previous-generation database kept unread: %s: %s\n", OldGenerationFile::kFileName,
                     e.what());
        return nullptr;
    }
}

bool hasRows(SQLite::Database& db, const char* table) {
    if (!SqlUtils::tableExists(db, table)) return false;
    try {
        return db.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64() > 0;
    } catch (const SQLite::Exception&) {
        return true;  // unreadable: keep the file rather than lose it
    }
}

}  // namespace

std::filesystem::path OldGenerationFile::path() { return platform::Directories::standard().documents() / kFileName; }

bool OldGenerationFile::exists() {
    std::error_code ec;
    return std::filesystem::is_regular_file(path(), ec);
}

std::size_t OldGenerationFile::importHistory(DatabaseQueue& mainQueue, const std::optional<std::string>& uid) {
    auto old = openOld();
    if (!old || !SqlUtils::tableExists(*old, "history")) return 0;
    std::vector<OldRow> rows;
    // The old rows are taken out of the file before they are stored in the
    // new table, in the file's own transaction, which commits only once they
    // stand there. A file that cannot give them up now (read-only, or held
    // by another program) is kept for a later start, never imported at each.
    // Exclusive from the start, so no reader that comes while the rows are
    // stored can keep the commit from being made.
    std::optional<SQLite::Transaction> takenOut;
    try {
        takenOut.emplace(*old, SQLite::TransactionBehavior::EXCLUSIVE);
        {
            SQLite::Statement stmt(*old,
                                   "SELECT resultStr, date, datetime FROM history WHERE searchtype != ? "
                                   "ORDER BY date DESC, datetime DESC");
            stmt.bind(1, kUnrecognizedSearchType);
            while (stmt.executeStep())
                rows.push_back({LegacyTime::secondsTextFromDate(SqlUtils::text(stmt, "date"),
                                                                SqlUtils::text(stmt, "datetime")),
                                SqlUtils::text(stmt, "resultStr")});
        }
        old->exec("DELETE FROM history");
    } catch (const SQLite::Exception& e) {
        // An old schema we cannot read, or a file we cannot write: leave its rows where they are.
        std::fprintf(stderr, "previous-generation history kept in %s: %s\n", kFileName, e.what());
        return 0;
    }
    const bool stored = rows.empty() || mainQueue.inTransaction([&](SQLite::Database& db, bool& rollback) {
        for (const auto& row : rows)
            if (!DBHistory2Item::insertToTable(DBHistory2Item::kManualTable, row.time, "", row.result, uid, db)) {
                rollback = true;
                return;
            }
    });
    if (!stored) return 0;
    try {
        takenOut->commit();
    } catch (const SQLite::Exception& e) {
        std::fprintf(stderr, "previous-generation history stored, but kept in %s: %s\n", kFileName, e.what());
    }
    takenOut.reset();
    old.reset();
    removeIfConsumed();
    return rows.size();
}

bool OldGenerationFile::importFavorites(const StoreFavorites& store) {
    auto old = openOld();
    if (!old) return false;
    if (!SqlUtils::tableExists(*old, "favorites")) return true;
    std::vector<std::shared_ptr<FavoriteItem>> items;
    // As the history: the songs leave the file in its own transaction,
    // committed once they are stored. A file that cannot give them up now
    // keeps them for a later start: imported at each start, a song the user
    // removed meanwhile would come back.
    std::optional<SQLite::Transaction> takenOut;
    try {
        takenOut.emplace(*old, SQLite::TransactionBehavior::EXCLUSIVE);
        {
            SQLite::Statement stmt(*old, "SELECT * FROM favorites ORDER BY datetime DESC");
            while (stmt.executeStep()) {
                auto item = std::make_shared<FavoriteItem>();
                item->md5sum = std::to_string(SqlUtils::integer(stmt, "ID"));
                item->name = SqlUtils::optionalText(stmt, "songtitle");
                item->artist = SqlUtils::optionalText(stmt, "artist");
                item->timeline = SqlUtils::optionalText(stmt, "datetime");
                item->status = FavoriteItem::kStatusUploadPending;
                items.push_back(item);
            }
        }
        old->exec("DELETE FROM favorites");
    } catch (const SQLite::Exception& e) {
        std::fprintf(stderr, "previous-generation liked songs kept in %s: %s\n", kFileName, e.what());
        return false;
    }
    if (!items.empty() && !store(items)) return false;
    try {
        takenOut->commit();
    } catch (const SQLite::Exception& e) {
        std::fprintf(stderr, "previous-generation liked songs stored, but kept in %s: %s\n", kFileName, e.what());
        return false;
    }
    return true;
}

void OldGenerationFile::removeIfConsumed() {
    bool consumed = false;
    if (auto old = openOld()) consumed = !hasRows(*old, "history") && !hasRows(*old, "favorites");
    if (!consumed) return;
    std::error_code ec;
    std::filesystem::remove(path(), ec);
}
