/*
 * Stores the hall feed's sort types, each an integer id and a name, in the main database's table
 * hall_feed_sort_type. saveItems replaces the whole list in one transaction, loadItems reads every
 * row back, and insertItem adds a single row. All three go through the main database queue and
 * share one insert statement.
 */
#include "storage/DBHallFeedSortTypeItem.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS hall_feed_sort_type (typeid INTEGER PRIMARY KEY, typename TEXT)";
constexpr const char* kInsertSql = "INSERT INTO hall_feed_sort_type (typeid, typename) VALUES(?, ?)";

// The typeid primary key makes inserting an id that is already stored fail, and SQLiteCpp's exec
// then throws.
void insert(SQLite::Database& db, const DBHallFeedSortTypeItem& item) {
    SQLite::Statement stmt(db, kInsertSql);
    stmt.bind(1, item.typeID);
    stmt.bind(2, item.typeName);
    stmt.exec();
}

}  // namespace

std::string DBHallFeedSortTypeItem::description() const {
    return "<DBHallFeedSortTypeItem> id = " + std::to_string(typeID) + ", name = " + typeName;
}

// CREATE TABLE IF NOT EXISTS leaves an existing table and its rows as they are; the result is
// whatever execQuietly reports.
bool DBHallFeedSortTypeItem::createTable(SQLite::Database& db) { return SqlUtils::execQuietly(db, kCreateSql); }

bool DBHallFeedSortTypeItem::saveItems(const std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>& items) {
    return VelmoDatabase::queue()->inTransaction([&](SQLite::Database& db, bool&) {
        // Any failing statement throws and the queue rolls the whole list back.
        db.exec("DELETE FROM hall_feed_sort_type");
        // Null entries are skipped, so the stored list can be shorter than the one passed in.
        for (const auto& item : items)
            if (item) insert(db, *item);
    });
}

std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> DBHallFeedSortTypeItem::loadItems() {
    std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> items;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        // Without ORDER BY, rows come back in whatever order SQLite scans them, not necessarily
        // the order they were saved.
        SQLite::Statement stmt(db, "SELECT * FROM hall_feed_sort_type");
        while (stmt.executeStep()) {
            auto item = std::make_shared<DBHallFeedSortTypeItem>();
            item->typeID = stmt.getColumn("typeid").getInt();
            item->typeName = SqlUtils::text(stmt, "typename");
            items.push_back(item);
        }
    });
    return items;
}

bool DBHallFeedSortTypeItem::insertItem(const DBHallFeedSortTypeItem& item) {
    return VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) { insert(db, item); });
}

void DBHallFeedSortTypeItem::createFeedTables(const std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>& items) {
    VelmoDatabase::queue()->inTransaction([&](SQLite::Database& db, bool&) {
        for (std::size_t i = 0; i < items.size(); ++i) SqlUtils::execQuietly(db, kCreateSql);
    });
}
