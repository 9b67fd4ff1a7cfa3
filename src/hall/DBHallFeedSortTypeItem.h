#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Object.h"

// One hall category as the service names it, and the cache of the last
// category list in the main database (table "hall_feed_sort_type").
struct DBHallFeedSortTypeItem : platform::Object {
    std::int32_t typeID = 0;  // the service's category number
    std::string typeName;

    // "<DBHallFeedSortTypeItem> id = <typeID>, name = <typeName>"
    std::string description() const;

    static bool createTable(SQLite::Database& db);
    // Replaces the cached list in one transaction; a failing insert (a
    // repeated id) rolls it back, so the previous list survives.
    static bool saveItems(const std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>& items);
    // The cached list, in ascending typeID order.
    static std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> loadItems();
    static bool insertItem(const DBHallFeedSortTypeItem& item);
    // Runs the table's creation statement once per item, in one transaction.
    static void createFeedTables(const std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>& items);
};
