/*
 * Exercises the task cache and the sample cache on a social database: an empty load, duplicate
 * ids, a field round trip, removal of one or all rows, a refused table name, and samples whose
 * content holds markup.
 */
#include <gtest/gtest.h>

#include "storage/SocialDatabase.h"
#include "storage/StorageTest.h"
#include "tasks/DBTaskTable.h"

namespace {

class TaskTableTest : public storagetest::StorageTest {};

TEST_F(TaskTableTest, TaskAndExampleCaches) {
    auto db = social();
    auto task = [](const std::string& id) {
        auto t = std::make_shared<DBTaskItem>();
        t->taskID = id;
        t->taskType = 2;
        t->streamDuration = 9;
        t->adoptID = "0";
        t->cellHeight = 55;
        return t;
    };
    EXPECT_TRUE(DBTaskTable::loadAllTasks(*db->queue(), "task_mine").empty());
    // Ids a, a and b store two rows: the repeated a is skipped and insertion order is kept, so b
    // sits at index 1.
    DBTaskTable::addTasks({task("a"), task("a"), task("b")}, *db->queue(), "task_mine");
    auto tasks = DBTaskTable::loadAllTasks(*db->queue(), "task_mine");
    ASSERT_EQ(tasks.size(), 2u);  // the repeated id is skipped, the rest stored
    EXPECT_EQ(tasks[1]->taskID.value_or(""), "b");
    EXPECT_EQ(tasks[0]->streamDuration, 9);
    // cellHeight does not round-trip: 55 comes back as 0.
    EXPECT_EQ(tasks[0]->cellHeight, 0.0f);
    DBTaskTable::removeTask(*db->queue(), "task_mine", "a");
    EXPECT_EQ(DBTaskTable::loadAllTasks(*db->queue(), "task_mine").size(), 1u);
    DBTaskTable::removeAll(*db->queue(), "task_mine");
    EXPECT_TRUE(DBTaskTable::loadAllTasks(*db->queue(), "task_mine").empty());
    // A table name carrying extra SQL is refused, and addTasks returns false.
    EXPECT_FALSE(DBTaskTable::addTasks({task("c")}, *db->queue(), "task_mine; DROP TABLE msg"));

    auto sample = std::make_shared<DBTaskSampleItem>();
    sample->sampleID = "s1";
    sample->content = "<b>x</b>";
    sample->time = "t";
    // The same sample added twice stores one row, and markup in its content comes back unchanged.
    DBTaskTable::addSamples({sample, sample}, *db->queue());
    ASSERT_EQ(DBTaskTable::getAllSamples(*db->queue()).size(), 1u);
    EXPECT_EQ(DBTaskTable::getAllSamples(*db->queue())[0]->content.value_or(""), "<b>x</b>");
    DBTaskTable::removeAllSamples(*db->queue());
    EXPECT_TRUE(DBTaskTable::getAllSamples(*db->queue()).empty());
}

}  // namespace
