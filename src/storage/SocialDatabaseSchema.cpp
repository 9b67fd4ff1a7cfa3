#include "storage/SocialDatabaseSchema.h"

#include "storage/DBVersionItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

namespace {

constexpr const char* kFeedColumns =
    "(feedid TEXT PRIMARY KEY, ofeedid TEXT, ouid TEXT, ousername TEXT, oiconurl TEXT, posttime TEXT, timeline TEXT, "
    "content TEXT, totallistened TEXT, totalcollected TEXT, totalshared TEXT, totalcomments TEXT, collected INTEGER, "
    "uid TEXT, username TEXT, iconurl TEXT, followed INTEGER, musicid TEXT, musictitle TEXT, musicartist TEXT, "
    "musicartwork TEXT, commentid TEXT, commenttime TEXT, commentcontent TEXT, commentscore TEXT, commentuid TEXT, "
    "commentusername TEXT, commenticonurl TEXT)";

std::string createTaskSql(const char* table) {
    return std::string("CREATE TABLE IF NOT EXISTS ") + table +
           " (taskid TEXT PRIMARY KEY, tasktype INTEGER, userid TEXT, username TEXT, iconurl TEXT, posttime TEXT, "
           "content TEXT, streamid TEXT, streamurl TEXT, streamduration INTEGER, commentscore INTEGER, "
           "taskstatus INTEGER, adoptid TEXT)";
}

}  // namespace

std::string SocialDatabaseSchema::createFeedTableSql(const std::string& table) {
    return "CREATE TABLE IF NOT EXISTS \"" + table + "\"" + kFeedColumns;
}

void SocialDatabaseSchema::createTables(DatabaseQueue& queue) {
    queue.inTransaction([](SQLite::Database& db, bool&) {
        for (const char* table : {kFeedHall, kFeedHot, kFeedMine, kFeedCollected})
            SqlUtils::execQuietly(db, createFeedTableSql(table));
    });
    queue.inDatabase([](SQLite::Database& db) {
        SqlUtils::execQuietly(db,
                              "CREATE TABLE IF NOT EXISTS msg (msgid TEXT PRIMARY KEY, objuid TEXT, sendbyme INTEGER, "
                              "username TEXT, usericonurl TEXT, posttime TEXT, content TEXT, \"read\" INTEGER)");
        SqlUtils::execQuietly(db,
                              "CREATE TABLE IF NOT EXISTS feedfavorite (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "name TEXT, artist TEXT, md5sum TEXT, timeline TEXT, isCollected INTEGER)");
        // Not unique: a file may already hold a song twice, and nothing stored is dropped.
        SqlUtils::execQuietly(db, "CREATE INDEX IF NOT EXISTS feedfavorite_md5sum ON feedfavorite (md5sum)");
        SqlUtils::execQuietly(db, createTaskSql(kTaskHall));
        SqlUtils::execQuietly(db, createTaskSql(kTaskMine));
        SqlUtils::execQuietly(db,
                              "CREATE TABLE IF NOT EXISTS task_sample (sampleid TEXT PRIMARY KEY, content TEXT, "
                              "posttime TEXT)");
        SqlUtils::execQuietly(
            db, "CREATE TABLE IF NOT EXISTS notice (noticeid INTEGER PRIMARY KEY, posttime TEXT, "
                "userid TEXT, username TEXT, iconurl TEXT, noticetype INTEGER, dataid1 TEXT, dataid2 TEXT, "
                "dataid3 TEXT, musicid TEXT, content1 TEXT, content2 TEXT, pulled INTEGER, \"read\" INTEGER)");
        DBVersionItem::createTable(db);
    });
}
