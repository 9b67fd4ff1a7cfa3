#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/DBTaskItem.h"
#include "records/DBTaskSampleItem.h"
#include "storage/SocialDatabaseSchema.h"

class DatabaseQueue;

// The per-user cache tables of tasks ("task_hall", "task_mine") and task
// examples ("task_sample"). Any other task table name is refused.
class DBTaskTable {
public:
    static constexpr const char* kHall = SocialDatabaseSchema::kTaskHall;
    static constexpr const char* kMine = SocialDatabaseSchema::kTaskMine;
    static constexpr const char* kSample = SocialDatabaseSchema::kTaskSample;

    static bool isTaskTable(std::string_view table);

    static std::vector<std::shared_ptr<DBTaskItem>> loadAllTasks(DatabaseQueue& queue, const std::string& table);
    static bool removeAll(DatabaseQueue& queue, const std::string& table);
    // One transaction; a task whose id is already stored is skipped, the rest go in.
    static bool addTasks(const std::vector<std::shared_ptr<DBTaskItem>>& tasks, DatabaseQueue& queue,
                         const std::string& table);
    static bool removeTask(DatabaseQueue& queue, const std::string& table, const std::string& taskID);

    static std::vector<std::shared_ptr<DBTaskSampleItem>> getAllSamples(DatabaseQueue& queue);
    static bool removeAllSamples(DatabaseQueue& queue);
    static bool addSamples(const std::vector<std::shared_ptr<DBTaskSampleItem>>& samples, DatabaseQueue& queue);
};
