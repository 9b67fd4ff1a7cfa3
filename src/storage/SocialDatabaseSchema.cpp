#include "storage/SocialDatabaseSchema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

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

// A letter is keyed by its conversation and its id: the service numbers
// letters within a conversation, so two conversations can hold the same id,
// and keyed by the id alone the first one stored took the other's place.
constexpr const char* kLetterColumns =
    "(msgid TEXT, objuid TEXT, sendbyme INTEGER, username TEXT, usericonurl TEXT, posttime TEXT, content TEXT, "
    "\"read\" INTEGER, PRIMARY KEY (objuid, msgid))";
constexpr const char* kLetterColumnNames = "msgid, objuid, sendbyme, username, usericonurl, posttime, content, \"read\"";

// Whether the letter table is the earlier one, keyed by the letter id alone.
bool lettersKeyedByIdAlone(SQLite::Database& db) {
    SQLite::Statement stmt(db, "SELECT pk FROM pragma_table_info('msg') WHERE name = 'objuid'");
    return stmt.executeStep() && stmt.getColumn(0).getInt() == 0;
}

// Moves every stored letter into a table of the new key, in one transaction:
// each earlier row is unique by id, so it is unique by conversation and id
// too, and none is lost. When the move cannot be made (a full disk) the
// earlier table stays as it was and is used as before.
void rekeyLetters(DatabaseQueue& queue) {
    bool earlier = false;
    queue.inDatabase([&](SQLite::Database& db) { earlier = lettersKeyedByIdAlone(db); });
    if (!earlier) return;
    queue.inTransaction([](SQLite::Database& db, bool&) {
        db.exec("DROP TABLE IF EXISTS msg_rekeyed");
        db.exec(std::string("CREATE TABLE msg_rekeyed ") + kLetterColumns);
        db.exec(std::string("INSERT INTO msg_rekeyed (") + kLetterColumnNames + ") SELECT " + kLetterColumnNames +
                " FROM msg ORDER BY rowid");
        db.exec("DROP TABLE msg");
        db.exec("ALTER TABLE msg_rekeyed RENAME TO msg");
    });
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
        SqlUtils::execQuietly(db, std::string("CREATE TABLE IF NOT EXISTS msg ") + kLetterColumns);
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
    rekeyLetters(queue);
}
