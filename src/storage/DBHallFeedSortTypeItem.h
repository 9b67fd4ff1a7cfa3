#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Error.h"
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

    // The service's category list, in the user's language; no token needed.
    static constexpr const char* kListPath = "apptest/v2.php/sns/square/get_agr";
    static constexpr const char* kErrorDomain = "Zorvek Error";
    static constexpr long kEmptyAnswerCode = 2001;
    using LoadCompletion =
        std::function<void(std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> items, std::optional<platform::Error>)>;
    // Fetches the list; the completion runs on the main queue with the items
    // (empty for an answer that is no array) and the error of an empty
    // answer, of one that cannot be read (whose text says so) or of a
    // transport failure.
    static void loadItemsInBackground(LoadCompletion completion);
    // The items of a bare JSON array answer; anything else gives none.
    static std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> parseItems(const std::string& bytes);
};
