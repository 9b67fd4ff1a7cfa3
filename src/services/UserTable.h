#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The main database's table "user": one row per signed-in account, the
// newest "time" being the account to restore. Statements run synchronously
// on the main database queue.
class UserTable {
public:
    struct Row {
        std::string uid;
        std::string token;  // only rows of earlier versions still carry one
        std::string nickname;
        std::string desc;
        std::string sex;
        std::string type;
        std::string icon;
        std::string time;
        std::string phototime;
        std::string logintype;
        std::uint32_t fancnt = 0;
        std::uint32_t followcnt = 0;
        std::uint32_t collectcnt = 0;
        std::uint32_t taskcnt = 0;
        std::uint32_t sharecnt = 0;
    };

    // The row with the latest time, or nothing.
    static std::optional<Row> latest();
    // Insert or replace by uid.
    static bool save(const Row& row);
    static bool removeAll();
    // Now as "yyyy-MM-dd HH:mm:ss.SSS", local time, on the run loop's clock.
    static std::string nowText();
};
