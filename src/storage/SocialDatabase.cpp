#include "storage/SocialDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <SQLiteCpp/Statement.h>

#include "account/DBMsgTable.h"
#include "account/DBNoticeTable.h"
#include "common/FileNameEncoding.h"
#include "hall/DBFeedItemTable.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "storage/DBVersionItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/OldGenerationFile.h"
#include "storage/SqlUtils.h"
#include "storage/VelmoDatabase.h"
#include "tasks/DBTaskTable.h"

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

void insertFavorite(SQLite::Database& db, const FavoriteItem& item) {
    SQLite::Statement stmt(db, "INSERT INTO feedfavorite (name, artist, md5sum, timeline, isCollected) "
                               "VALUES (?, ?, ?, ?, ?)");
    SqlUtils::bindText(stmt, 1, item.name);
    SqlUtils::bindText(stmt, 2, item.artist);
    SqlUtils::bindText(stmt, 3, item.md5sum);
    SqlUtils::bindText(stmt, 4, item.timeline);
    stmt.bind(5, static_cast<std::int64_t>(item.status));
    stmt.exec();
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
    DBFeedItemTable::createTables(*queue_);
    queue_->inDatabase([](SQLite::Database& db) {
        DBMsgTable::createTable(db);
        SqlUtils::execQuietly(db,
                              "CREATE TABLE IF NOT EXISTS feedfavorite (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "name TEXT, artist TEXT, md5sum TEXT, timeline TEXT, isCollected INTEGER)");
        DBTaskTable::createTable(db);
        DBTaskTable::createSampleTable(db);
        DBNoticeTable::createTable(db);
        DBVersionItem::createTable(db);
    });
    importOldFavorites();
}

void SocialDatabase::importOldFavorites() {
    if (!queue_->isOpen() || !OldGenerationFile::exists()) return;
    // The old file also holds history for the main database. When a user is
    // restored at launch this runs before the main database's import, so
    // move the history first: the file may go only once both are moved.
    OldGenerationFile::importHistory(*VelmoDatabase::queue(), userID_);
    const auto favorites = OldGenerationFile::readFavorites();
    if (!favorites) return;
    if (!favorites->empty() && !addFavorites(*favorites)) return;
    OldGenerationFile::markFavoritesImported();
    OldGenerationFile::removeIfConsumed();
}

// --- letters ---------------------------------------------------------------------------

std::string SocialDatabase::getTimeLine() { return DBMsgTable::getTimeLine(*queue_); }

std::vector<std::shared_ptr<DBMsgItem>> SocialDatabase::parseMsgJSON(const nlohmann::json& answer,
                                                                     bool firstFetch) const {
    return DBMsgTable::parseMsgJSON(answer, firstFetch, userID_);
}

bool SocialDatabase::addMsgItem(const std::vector<std::shared_ptr<DBMsgItem>>& letters) {
    return DBMsgTable::addMsgItem(letters, *queue_);
}

std::vector<std::shared_ptr<DBMsgItem>> SocialDatabase::getAllMsgGroup() { return DBMsgTable::getAllMsgGroup(*queue_); }

std::vector<std::shared_ptr<DBMsgItem>> SocialDatabase::getConversation(const std::string& objUserID) {
    return DBMsgTable::getConversation(objUserID, *queue_);
}

bool SocialDatabase::hasNewMsg() { return DBMsgTable::hasNewMsg(*queue_); }

bool SocialDatabase::hasNewMsg(const std::string& objUserID) { return DBMsgTable::hasNewMsg(objUserID, *queue_); }

bool SocialDatabase::markAllAsRead(const std::string& objUserID) {
    return DBMsgTable::markAllAsRead(objUserID, *queue_);
}

bool SocialDatabase::removeMsgsByObjUserID(const std::vector<std::shared_ptr<DBMsgItem>>& letters) {
    return DBMsgTable::removeMsgsByObjUserID(letters, *queue_);
}

// --- liked songs ------------------------------------------------------------------------

bool SocialDatabase::addFavorite(const FavoriteItem& item) {
    return queue_->inTransaction([&](SQLite::Database& db, bool&) { insertFavorite(db, item); });
}

bool SocialDatabase::addFavorites(const std::vector<std::shared_ptr<FavoriteItem>>& items) {
    return queue_->inTransaction([&](SQLite::Database& db, bool&) {
        for (const auto& item : items)
            if (item) insertFavorite(db, *item);
    });
}

std::vector<std::shared_ptr<FavoriteItem>> SocialDatabase::getFavorites() {
    std::vector<std::shared_ptr<FavoriteItem>> items;
    queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT * FROM feedfavorite WHERE isCollected > 0 ORDER BY ID");
        while (stmt.executeStep()) items.push_back(readFavorite(stmt));
    });
    return items;
}

std::int32_t SocialDatabase::getFavoriteCount() {
    std::int32_t count = 0;
    queue_->inDatabase([&](SQLite::Database& db) {
        count = db.execAndGet("SELECT count(*) FROM feedfavorite WHERE isCollected IN (1, 2)").getInt();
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

std::shared_ptr<FavoriteItem> SocialDatabase::getFirstPenddingFavorite() {
    std::shared_ptr<FavoriteItem> item;
    queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT * FROM feedfavorite WHERE isCollected IN (0, 1) ORDER BY ID LIMIT 1");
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
    });
}

bool SocialDatabase::removeFavorite(const std::optional<std::string>& md5sum, std::uint32_t status) {
    if (!md5sum) return false;
    return queue_->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "DELETE FROM feedfavorite WHERE md5sum = ? AND isCollected = ?");
        stmt.bind(1, *md5sum);
        stmt.bind(2, static_cast<std::int64_t>(status));
        stmt.exec();
    });
}

// --- forwards ---------------------------------------------------------------------------

std::vector<std::shared_ptr<DBTaskItem>> SocialDatabase::getAllTasksFromTable(const std::string& table) {
    return DBTaskTable::loadAllTasks(*queue_, table);
}
bool SocialDatabase::removeAllTasksFromTable(const std::string& table) { return DBTaskTable::removeAll(*queue_, table); }
bool SocialDatabase::addTasks(const std::vector<std::shared_ptr<DBTaskItem>>& tasks, const std::string& table) {
    return DBTaskTable::addTasks(tasks, *queue_, table);
}
bool SocialDatabase::removeTaskFromTable(const std::string& table, const std::string& taskID) {
    return DBTaskTable::removeTask(*queue_, table, taskID);
}
std::vector<std::shared_ptr<DBNoticeItem>> SocialDatabase::getAllPulledNotices() {
    return DBNoticeTable::loadAllPulledNotices(*queue_);
}
std::optional<std::string> SocialDatabase::getTop10PenddingNoticeIDs() {
    return DBNoticeTable::getTop10PenddingNoticeIDs(*queue_);
}
bool SocialDatabase::addNoticeID(const std::vector<std::int64_t>& ids) { return DBNoticeTable::addNoticeID(ids, *queue_); }
bool SocialDatabase::markNoticePulled(const std::vector<std::shared_ptr<DBNoticeItem>>& notices) {
    return DBNoticeTable::markNoticePulled(notices, *queue_);
}
bool SocialDatabase::removeNotices(const std::vector<std::shared_ptr<DBNoticeItem>>& notices) {
    return DBNoticeTable::removeNotices(notices, *queue_);
}
bool SocialDatabase::markAllNoticeRead() { return DBNoticeTable::markAllNoticeRead(*queue_); }
bool SocialDatabase::markNoticeReadWithType(std::int32_t type) { return DBNoticeTable::markNoticeRead(*queue_, type); }
bool SocialDatabase::hasUnreadNotice() { return DBNoticeTable::hasUnreadNotice(*queue_); }
std::vector<std::shared_ptr<DBTaskSampleItem>> SocialDatabase::getAllSamples() { return DBTaskTable::getAllSamples(*queue_); }
bool SocialDatabase::removeAllSamples() { return DBTaskTable::removeAllSamples(*queue_); }
bool SocialDatabase::addSamples(const std::vector<std::shared_ptr<DBTaskSampleItem>>& samples) {
    return DBTaskTable::addSamples(samples, *queue_);
}
