#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/DBFeedItem.h"
#include "storage/SocialDatabaseSchema.h"

class DatabaseQueue;

// The feed tables of the signed-in user's database: "feedhall", "feedhot",
// "feedmine", "feedcollected" and one "feed_sort_<id>" per hall category.
//
// The four fixed tables are made with the database; a category's table is
// made on demand. Operations take the signed-in user's queue; a null queue
// means nobody is signed in, and they then return false (or nothing) without
// touching any file. Any other table name is refused.
class DBFeedItemTable {
public:
    static constexpr const char* kHall = SocialDatabaseSchema::kFeedHall;
    static constexpr const char* kHot = SocialDatabaseSchema::kFeedHot;
    static constexpr const char* kMine = SocialDatabaseSchema::kFeedMine;
    static constexpr const char* kCollected = SocialDatabaseSchema::kFeedCollected;

    static bool isFeedTable(std::string_view table);
    static std::string feedSortTableName(std::int32_t typeID);

    static bool createTable(const std::string& table, const std::shared_ptr<DatabaseQueue>& queue);
    // One transaction; the first failing insert rolls everything back.
    static bool saveItems(const std::vector<std::shared_ptr<DBFeedItem>>& items, const std::string& table,
                          const std::shared_ptr<DatabaseQueue>& queue);
    static bool clearItemsInTable(const std::string& table, const std::shared_ptr<DatabaseQueue>& queue);
    // count < 1: every row.
    static std::vector<std::shared_ptr<DBFeedItem>> getItemsFromTable(const std::string& table, std::int32_t count,
                                                                      const std::shared_ptr<DatabaseQueue>& queue);
};
