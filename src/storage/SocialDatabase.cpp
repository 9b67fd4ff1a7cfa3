#include "storage/SocialDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <SQLiteCpp/Statement.h>

#include "common/FileNameEncoding.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "storage/DatabaseQueue.h"
#include "storage/FavoriteChangeLog.h"
#include "storage/OldGenerationFile.h"
#include "storage/OldHistoryImport.h"
#include "storage/SocialDatabaseSchema.h"
#include "storage/SqlUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr std::size_t kMaxPlainIdLength = 128;
// The usual 255-byte limit less the journal's "-journal" suffix.
constexpr std::size_t kMaxFileNameLength = 255 - 8;

std::shared_ptr<FavoriteItem> readFavorite(SQLite::Statement& stmt) {
    auto item = std::make_shared<FavoriteItem>();
    item->name = SqlUtils::optionalText(stmt, "name");
    item->artist = SqlUtils::optionalText(stmt, "artist");
    item->md5sum = SqlUtils::optionalText(stmt, "md5sum");
    item->timeline = SqlUtils::optionalText(stmt, "timeline");
    item->status = static_cast<std::uint32_t>(SqlUtils::integer(stmt, "isCollected"));
    return item;
}

// A song is stored once: whoever asks for it again (a second answer of the
// service's list, the song screen) finds it there and leaves it as it is,
// with the status it has. A row without a song id is no song to compare.
void insertFavorite(SQLite::Database& db, const FavoriteItem& item) {
    SQLite::Statement stmt(db, "INSERT INTO feedfavorite (name, artist, md5sum, timeline, isCollected) "
                               "SELECT ?1, ?2, ?3, ?4, ?5 WHERE ?3 IS NULL OR ?3 = '' OR NOT EXISTS "
                               "(SELECT 1 FROM feedfavorite WHERE md5sum = ?3)");
    SqlUtils::bindText(stmt, 1, item.name);
    SqlUtils::bindText(stmt, 2, item.artist);
    SqlUtils::bindText(stmt, 3, item.md5sum);
    SqlUtils::bindText(stmt, 4, item.timeline);
    stmt.bind(5, static_cast<std::int64_t>(item.status));
    stmt.exec();
}

// Rows of a song stored more than once (by versions that stored each answer
// as it came) are kept, and the song is shown and counted once: by its first
// row among those the condition keeps. Inside the inner query the condition's
// bare column names are that query's own rows.
std::string firstOfItsSong(const std::string& condition) {
    return condition +
           " AND (md5sum IS NULL OR md5sum = '' OR ID = (SELECT min(ID) FROM feedfavorite AS same WHERE "
           "same.md5sum = feedfavorite.md5sum AND " + condition + "))";
}

}  // namespace

std::optional<std::string> SocialDatabase::fileNameForUser(const std::string& uid) {
    if (uid.empty()) return std::nullopt;
    const bool plain = uid.size() <= kMaxPlainIdLength &&
                       std::all_of(uid.begin(), uid.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (plain) return "social" + uid + ".db";
    if (uid.size() > kMaxPlainIdLength) return std::nullopt;
    const std::string encoded = escapeForFileName(uid, FileNameEscape::LowerHex, [](std::string_view, size_t) { return true; });
    std::string name = "social~" + encoded + ".db";
    // An id too long to encode whole within a file name (with room for the
    // database's journal name) is named by its digest; the other prefix keeps
    // it apart from every encoded name.
    if (name.size() > kMaxFileNameLength) name = "social=" + platform::sha256Hex(uid) + ".db";
    return name;
}

std::optional<std::filesystem::path> SocialDatabase::pathForUser(const std::string& uid) {
    const auto name = fileNameForUser(uid);
    if (!name) return std::nullopt;
    return platform::Directories::standard().documents() / *name;
}

std::shared_ptr<DatabaseQueue> SocialDatabase::openQueueForUser(const std::string& uid) {
    const auto path = pathForUser(uid);
    if (!path) return nullptr;
    auto queue = DatabaseQueue::open(*path);
    if (!queue->isOpen())
        std::fprintf(stderr, "user database unavailable, file left untouched: %s\n", queue->openError().c_str());
    return queue;
}

SocialDatabase::SocialDatabase(std::shared_ptr<DatabaseQueue> queue, std::string userID)
    : queue_(std::move(queue)), userID_(std::move(userID)) {
    if (!queue_) throw std::invalid_argument("SocialDatabase needs a queue");
    createTables();
}

void SocialDatabase::createTables() {
    SocialDatabaseSchema::createTables(*queue_);
    importOldFavorites();
}

void SocialDatabase::importOldFavorites() {
    if (!queue_->isOpen() || !OldGenerationFile::exists()) return;
    // The old file also holds history for the main database. When a user is
    // restored at launch this runs before the main database's import, so
    // the history's move starts here too, with this user's id; a sign-in
    // while it runs joins it, and gives it this user as its owner only when
    // it has none. The file goes when the last of the two finds both tables
    // empty.
    OldHistoryImport::start(VelmoDatabase::queue(), userID_, nullptr);
    if (!OldGenerationFile::importFavorites([this](const auto& favorites) { return addFavorites(favorites); })) return;
    OldGenerationFile::removeIfConsumed();
}

// --- liked songs ------------------------------------------------------------------------

// Noted inside the database's block, so a list answer stored on the same
// queue sees every change made before it and none after it.
void SocialDatabase::noteFavoriteChange(const std::optional<std::string>& md5sum) const {
    if (md5sum && !md5sum->empty()) FavoriteChangeLog::noteChange(userID_, *md5sum);
}

bool SocialDatabase::addFavorite(const FavoriteItem& item) {
    return queue_->inTransaction([&](SQLite::Database& db, bool&) {
        insertFavorite(db, item);
        if (item.status != FavoriteItem::kStatusInSync) noteFavoriteChange(item.md5sum);
    });
}

bool SocialDatabase::addFavorites(const std::vector<std::shared_ptr<FavoriteItem>>& items,
                                  std::optional<std::uint64_t> askedAt) {
    return queue_->inTransaction([&](SQLite::Database& db, bool&) {
        for (const auto& item : items) {
            if (!item) continue;
            if (askedAt && item->md5sum && FavoriteChangeLog::changedSince(userID_, *item->md5sum, *askedAt))
                continue;
            insertFavorite(db, *item);
        }
    });
}

std::vector<std::shared_ptr<FavoriteItem>> SocialDatabase::getFavorites() {
    return readFavorites().value_or(std::vector<std::shared_ptr<FavoriteItem>>{});
}

std::optional<std::vector<std::shared_ptr<FavoriteItem>>> SocialDatabase::readFavorites() {
    std::vector<std::shared_ptr<FavoriteItem>> items;
    bool read = queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db,
                               "SELECT * FROM feedfavorite WHERE " + firstOfItsSong("isCollected > 0") + " ORDER BY ID");
        while (stmt.executeStep()) items.push_back(readFavorite(stmt));
    });
    if (!read) return std::nullopt;
    return items;
}

std::int32_t SocialDatabase::getFavoriteCount() {
    std::int32_t count = 0;
    queue_->inDatabase([&](SQLite::Database& db) {
        const auto sql = "SELECT count(*) FROM feedfavorite WHERE " + firstOfItsSong("isCollected IN (1, 2)");
        count = db.execAndGet(sql).getInt();
    });
    return count;
}

std::int32_t SocialDatabase::getAllFavoriteCount() {
    std::int32_t count = 0;
    queue_->inDatabase(
        [&](SQLite::Database& db) { count = db.execAndGet("SELECT count(*) FROM feedfavorite").getInt(); });
    return count;
}

bool SocialDatabase::isFavorite(const std::optional<std::string>& md5sum) {
    if (!md5sum) return false;
    bool liked = false;
    queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT 1 FROM feedfavorite WHERE md5sum = ? AND isCollected != 0 LIMIT 1");
        stmt.bind(1, *md5sum);
        liked = stmt.executeStep();
    });
    return liked;
}

std::int32_t SocialDatabase::getFavoriteStatus(const std::optional<std::string>& md5sum) {
    std::int32_t status = -1;
    if (!md5sum) return status;
    queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT isCollected FROM feedfavorite WHERE md5sum = ? ORDER BY ID LIMIT 1");
        stmt.bind(1, *md5sum);
        if (stmt.executeStep()) status = stmt.getColumn("isCollected").getInt();
    });
    return status;
}

std::shared_ptr<FavoriteItem> SocialDatabase::getFirstPenddingFavorite(bool withSongID) {
    const char* sql = withSongID ? "SELECT * FROM feedfavorite WHERE isCollected IN (0, 1) "
                                   "AND md5sum IS NOT NULL AND md5sum != '' ORDER BY ID LIMIT 1"
                                 : "SELECT * FROM feedfavorite WHERE isCollected IN (0, 1) ORDER BY ID LIMIT 1";
    std::shared_ptr<FavoriteItem> item;
    queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, sql);
        if (stmt.executeStep()) item = readFavorite(stmt);
    });
    return item;
}

bool SocialDatabase::updateStatusByMD5sum(const std::string& md5sum, std::uint32_t fromStatus,
                                          std::uint32_t toStatus) {
    return queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "UPDATE feedfavorite SET isCollected = ? WHERE md5sum = ? AND isCollected = ?");
        stmt.bind(1, static_cast<std::int64_t>(toStatus));
        stmt.bind(2, md5sum);
        stmt.bind(3, static_cast<std::int64_t>(fromStatus));
        stmt.exec();
        noteFavoriteChange(md5sum);
    });
}

void SocialDatabase::updateStatusesByMD5sum(std::vector<StatusChange> changes, std::uint32_t toStatus,
                                            std::function<void(bool kept)> done) {
    DatabaseQueue::inTransactionAsync(
        queue_,
        [changes = std::move(changes), toStatus, userID = userID_](SQLite::Database& db, bool&) {
            SQLite::Statement stmt(db,
                                   "UPDATE feedfavorite SET isCollected = ? WHERE md5sum = ? AND isCollected = ?");
            // A refused row ends the block with its error: none is kept.
            for (const auto& change : changes) {
                stmt.reset();
                stmt.bind(1, static_cast<std::int64_t>(toStatus));
                stmt.bind(2, change.md5sum);
                stmt.bind(3, static_cast<std::int64_t>(change.fromStatus));
                stmt.exec();
                if (!change.md5sum.empty()) FavoriteChangeLog::noteChange(userID, change.md5sum);
            }
        },
        std::move(done));
}

bool SocialDatabase::removeFavorite(const std::optional<std::string>& md5sum, std::uint32_t status) {
    if (!md5sum) return false;
    return queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "DELETE FROM feedfavorite WHERE md5sum = ? AND isCollected = ?");
        stmt.bind(1, *md5sum);
        stmt.bind(2, static_cast<std::int64_t>(status));
        stmt.exec();
        noteFavoriteChange(md5sum);
    });
}
