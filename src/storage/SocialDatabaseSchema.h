#pragma once

#include <string>

class DatabaseQueue;

// The tables of the per-user database and the statements that create them.
//
// The areas that own the rows (letters and notices, feed lists, tasks and
// their examples) read and write them through their own table classes, each
// given the database's queue; creating the file's tables needs none of them.
class SocialDatabaseSchema {
public:
    // The fixed feed lists; the hall adds one more table per category.
    static constexpr const char* kFeedHall = "feedhall";
    static constexpr const char* kFeedHot = "feedhot";
    static constexpr const char* kFeedMine = "feedmine";
    static constexpr const char* kFeedCollected = "feedcollected";

    static constexpr const char* kTaskHall = "task_hall";
    static constexpr const char* kTaskMine = "task_mine";
    static constexpr const char* kTaskSample = "task_sample";

    // Creates the missing tables: the four feed lists in one transaction,
    // then letters, liked songs, tasks, task examples, notices and the
    // schema version; a letter table of the earlier key (the letter id
    // alone) is moved to the key of conversation and id, every row kept.
    static void createTables(DatabaseQueue& queue);

    // The statement that creates one feed table (the name is quoted, since a
    // category id may carry a sign). The caller checks the name first.
    static std::string createFeedTableSql(const std::string& table);
};
