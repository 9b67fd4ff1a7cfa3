#include "storage/OldGenerationFile.h"

#include <cstdio>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "platform/foundation/Directories.h"
#include "storage/ForeignSchema.h"
#include "storage/SqlUtils.h"
#include "storage/TemporaryFilesVfs.h"

namespace {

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

bool OldGenerationFile::importFavorites(const StoreFavorites& store) {
    const auto access = lockAccess();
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

std::unique_ptr<SQLite::Database> OldGenerationFile::openForImport() { return openOld(); }

std::unique_lock<std::mutex> OldGenerationFile::lockAccess() {
    static std::mutex access;
    return std::unique_lock(access);
}

void OldGenerationFile::removeIfConsumed() {
    const auto access = lockAccess();
    bool consumed = false;
    if (auto old = openOld()) consumed = !hasRows(*old, "history") && !hasRows(*old, "favorites");
    if (!consumed) return;
    std::error_code ec;
    std::filesystem::remove(path(), ec);
}
