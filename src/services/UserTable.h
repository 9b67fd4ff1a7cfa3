#pragma once

#include <optional>
#include <string>

#include "services/UserProfile.h"

// The main database's table "user": one row per signed-in account, the
// newest "time" being the account to restore. Statements run synchronously
// on the main database queue.
class UserTable {
public:
    struct Row {
        std::string uid;
        std::string token;  // only rows of earlier versions still carry one
        std::string time;
        UserProfile profile;
    };

    // The row with the latest time, or nothing.
    static std::optional<Row> latest();
    // Insert or replace by uid.
    static bool save(const Row& row);
    static bool removeAll();
    // Now as "yyyy-MM-dd HH:mm:ss.SSS", local time, on the run loop's clock.
    static std::string nowText();
};
