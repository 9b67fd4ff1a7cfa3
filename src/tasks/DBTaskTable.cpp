/*
 * Reads and writes the task cache tables through a DatabaseQueue: two list tables, each name
 * checked by isTaskTable before any SQL text is built, and one fixed sample table. Readers turn
 * each row into a new item and return the list. Writers return what the queue call reports. Batch
 * inserts run in one transaction with one prepared statement that is rebound for each item.
 */
#include "tasks/DBTaskTable.h"

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

// Only these two exact names pass. Every method that puts a table name into SQL text checks here
// first, so the concatenated name is always one of the two constants.
bool DBTaskTable::isTaskTable(std::string_view table) { return table == kHall || table == kMine; }

std::vector<std::shared_ptr<DBTaskItem>> DBTaskTable::loadAllTasks(DatabaseQueue& queue, const std::string& table) {
    std::vector<std::shared_ptr<DBTaskItem>> tasks;
    // An unknown table gives an empty list without touching the queue.
    if (!isTaskTable(table)) return tasks;
    // The queue's result is not checked, so a read the queue does not run leaves the list empty.
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "select * from " + table);
        while (stmt.executeStep()) {
            auto t = std::make_shared<DBTaskItem>();
            // Text columns that may be null come back as unset optionals; the integer columns use
            // getInt, which gives 0 for a null value.
            t->taskID = SqlUtils::optionalText(stmt, "taskid");
            t->taskType = stmt.getColumn("tasktype").getInt();
            t->userID = SqlUtils::optionalText(stmt, "userid");
            t->userName = SqlUtils::optionalText(stmt, "username");
            t->iconUrl = SqlUtils::optionalText(stmt, "iconurl");
            t->postTime = SqlUtils::optionalText(stmt, "posttime");
            t->content = SqlUtils::optionalText(stmt, "content");
            t->streamID = SqlUtils::optionalText(stmt, "streamid");
            t->streamUrl = SqlUtils::optionalText(stmt, "streamurl");
            t->streamDuration = stmt.getColumn("streamduration").getInt();
            t->commentScore = stmt.getColumn("commentscore").getInt();
            t->taskStatus = stmt.getColumn("taskstatus").getInt();
            t->adoptID = SqlUtils::optionalText(stmt, "adoptid");
            tasks.push_back(t);
        }
    });
    return tasks;
}

bool DBTaskTable::removeAll(DatabaseQueue& queue, const std::string& table) {
    if (!isTaskTable(table)) return false;
    // Clears every row of the chosen list; false for an unknown table, otherwise whatever the
    // queue reports.
    return queue.inDatabase([&](SQLite::Database& db) { db.exec("delete from " + table); });
}

bool DBTaskTable::addTasks(const std::vector<std::shared_ptr<DBTaskItem>>& tasks, DatabaseQueue& queue,
                           const std::string& table) {
    if (!isTaskTable(table)) return false;
    // The whole batch commits together; the rollback flag is never set, so rows refused one by one
    // do not undo the others.
    return queue.inTransaction([&](SQLite::Database& db, bool&) {
        // One statement is prepared for the batch and rebound per task; the column order here must
        // match the bind indexes 1 to 13 below.
        SQLite::Statement stmt(db, "insert into " + table +
                                       " (taskid, tasktype, userid, username, iconurl, posttime, content, streamid, "
                                       "streamurl, streamduration, commentscore, taskstatus, adoptid) "
                                       "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& t : tasks) {
            // Null entries are skipped before any binding.
            if (!t) continue;
            stmt.tryReset();  // a refused row must not end the batch
            SqlUtils::bindText(stmt, 1, t->taskID);
            // Integer fields are bound directly; the optional text fields go through bindText.
            stmt.bind(2, t->taskType);
            SqlUtils::bindText(stmt, 3, t->userID);
            SqlUtils::bindText(stmt, 4, t->userName);
            SqlUtils::bindText(stmt, 5, t->iconUrl);
            SqlUtils::bindText(stmt, 6, t->postTime);
            SqlUtils::bindText(stmt, 7, t->content);
            SqlUtils::bindText(stmt, 8, t->streamID);
            SqlUtils::bindText(stmt, 9, t->streamUrl);
            stmt.bind(10, t->streamDuration);
            stmt.bind(11, t->commentScore);
            stmt.bind(12, t->taskStatus);
            SqlUtils::bindText(stmt, 13, t->adoptID);
            SqlUtils::run(stmt);  // a repeated id skips this one task only
        }
    });
}

bool DBTaskTable::removeTask(DatabaseQueue& queue, const std::string& table, const std::string& taskID) {
    if (!isTaskTable(table)) return false;
    return queue.inDatabase([&](SQLite::Database& db) {
        // Deletes by task id in the given list; an id that is not stored deletes nothing and still
        // returns the queue's result.
        SQLite::Statement stmt(db, "delete from " + table + " where taskid=?");
        stmt.bind(1, taskID);
        stmt.exec();
    });
}

std::vector<std::shared_ptr<DBTaskSampleItem>> DBTaskTable::getAllSamples(DatabaseQueue& queue) {
    std::vector<std::shared_ptr<DBTaskSampleItem>> samples;
    queue.inDatabase([&](SQLite::Database& db) {
        // The sample table name is fixed, so no check is made; the item's time comes from the
        // posttime column.
        SQLite::Statement stmt(db, "select * from task_sample");
        while (stmt.executeStep()) {
            auto s = std::make_shared<DBTaskSampleItem>();
            s->sampleID = SqlUtils::optionalText(stmt, "sampleid");
            s->content = SqlUtils::optionalText(stmt, "content");
            s->time = SqlUtils::optionalText(stmt, "posttime");
            samples.push_back(s);
        }
    });
    return samples;
}

bool DBTaskTable::removeAllSamples(DatabaseQueue& queue) {
    return queue.inDatabase([](SQLite::Database& db) { db.exec("delete from task_sample"); });
}

bool DBTaskTable::addSamples(const std::vector<std::shared_ptr<DBTaskSampleItem>>& samples, DatabaseQueue& queue) {
    // Same batch pattern as addTasks: one transaction, one statement reset and rebound per sample,
    // null entries skipped.
    return queue.inTransaction([&](SQLite::Database& db, bool&) {
        SQLite::Statement stmt(db, "insert into task_sample (sampleid, content, posttime) values(?, ?, ?)");
        for (const auto& s : samples) {
            if (!s) continue;
            stmt.tryReset();  // a refused row must not end the batch
            SqlUtils::bindText(stmt, 1, s->sampleID);
            SqlUtils::bindText(stmt, 2, s->content);
            SqlUtils::bindText(stmt, 3, s->time);
            SqlUtils::run(stmt);
        }
    });
}
