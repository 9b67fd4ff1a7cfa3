#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Object.h"

class DatabaseQueue;

// One song named by a history row's answer.
struct DBHistory2TrackItem {
    std::string md5;  // the song's id (the answer's "image")
    std::string title;
    std::string artist;
    std::string album;
};

// The history rows' ids and songs the service is to be told were deleted;
// both lists have the same length.
struct RemovableHistory {
    std::vector<std::int64_t> ids;
    std::vector<std::string> md5s;
};

// One row of a recognition history table (manual runs in "history2m",
// automatic listening in "history2a"), and every statement on those tables.
//
// A row's state towards the service is two columns, and only these moves
// happen to them (VLSyncUtils and PulledHistoryRows make them):
//
//   serverid  0 never sent | -2 sent, answer unknown | -1 pushed, its id not
//             known here | > 0 the service's id
//   removed   0 shown | 1 removed here, its removal owed | 2 removal confirmed
//
//   push           0 -> -2, for rows shown, answered with one song, of the
//                  signed-in user; marked before the request goes.
//   its answer     accepted: -2 -> -1 (a row a look-up gave an id keeps it);
//                  refused: -2 -> 0; lost or unreadable: stays -2.
//   look-up/pull   an entry the user's row holds by id: nothing. An entry
//                  equal to a row of the user in song and time, whatever its
//                  state, is that row: 0, -2 and -1 take the entry's id, a
//                  row with an id keeps it (the service listed one push
//                  twice). Otherwise a new row (> 0, shown). In both held
//                  cases removed stays: 0 and 1 as they are, 2 -> 1 (the
//                  service still lists what it confirmed removing: a push
//                  that landed after the delete).
//   settle         before a push, when rows are at -2: a look-up read up to
//                  the newest entry; rows still -2 never arrived: -2 -> 0,
//                  and the shown ones go with that push. A look-up that
//                  fails moves nothing and pushes nothing.
//   remove (user)  removed 0 -> 1, any serverid.
//   delete         names the songs of rows removed 1 with serverid -1 or
//                  > 0, once a look-up read up to the newest entry left no
//                  row of the user's song shown and none at -2 (removed or
//                  not: its push may land after the delete, so its removal
//                  waits for the answer or the settle). Rows at 0 owe
//                  nothing. The push's answer, or a settle that found rows,
//                  sends the delete that waited.
//   its answer     accepted: removed 1 -> 2 for the rows it named; else
//                  stays 1.
//   merge          once per data root, a row at -1 and a row > 0 of the same
//                  user, one song and time (an earlier version's double)
//                  become one row with the id (DoubledHistoryRows).
//   sign-out,      nothing moves; answers still on their way mark their rows
//   quit, kill     by row id; a row left at -2 is settled at the next push
//                  or start of its user, a removal left at 1 goes then. A
//                  pulled page is stored whole or not at all; a look-up
//                  read down from the newest entry keeps its pages only
//                  with the one that reaches the ids held.
//
// Where the moves run: the push's read of its rows and its 0 -> -2 (with a
// settle's -2 -> 0 before it) are one transaction on the database's queue,
// and the request goes from the main loop once it is kept. The delete's
// choice of rows (over every shown row of the user) is read on the queue
// as well, before its look-up and again after it, and the request goes from
// the main loop with what the second read found; the main thread itself
// only asks whether any row removed here is known to the service. A user's
// removal of several rows is one transaction (0 -> 1 for all or none),
// handed to the queue without waiting. An answer's moves
// (accepted -2 -> -1, refused -2 -> 0, a delete's 1 -> 2) are one
// transaction handed to the queue without waiting; the list's operation
// stays on its way until it is kept, and the next step (the delete that
// waited, the push after a delete) starts from its end. While an answer's
// marks wait on the queue:
//   push           the list's push is still on its way: does nothing; its
//                  rows go with the next.
//   answer         none comes: one request of the list at a time.
//   remove (user)  a write handed to the queue after them; the delete that
//                  waited starts once the marks are kept and sees both.
//   delete         as a push, waits for the operation to end.
//   look-up/pull   its pages are stored on the same serial queue, after the
//                  marks: an entry meets the row at -1 (or removed 2), as
//                  above.
//   settle         runs only inside a push, which cannot start meanwhile.
//   merge          once at open, before any push.
//   sign-out       the marks land by row id; the delete that waited needs a
//                  user and waits for his next push or start.
//   quit, kill     marks not yet kept are lost whole: rows stay -2 (settled
//                  at the next push or start) or removed 1 (its delete goes
//                  again; the service drops nothing more).
//
// Table names are checked against those two names; any other name makes an
// operation do nothing (or give an empty answer), so outside text can never
// reach the SQL.
struct DBHistory2Item : platform::Object {
    static constexpr const char* kManualTable = "history2m";
    static constexpr const char* kAutoTable = "history2a";

    std::int64_t historyID = 0;
    std::string time;    // seconds since 1970 in "%f" form, or the service's text
    std::string path;    // recording of a run stored without an answer
    std::string result;  // the answer text; empty for a waiting row
    bool recognized = false;
    std::vector<DBHistory2TrackItem> tracks;
    std::int32_t removed = 0;     // 0 shown, 1 removed here, 2 removal confirmed (see above)
    std::int64_t serverID = 0;    // 0 never sent, -1 pushed, -2 sent with its answer lost, > 0 the service's id
    std::optional<std::string> userID;  // unset while written signed out
    bool checked = false;         // selection in the history screen, never stored

    // Deletes the row's recording, looked up by its file name in the current
    // documents directory. True only when the file existed and was removed.
    bool removeLocalFile() const;

    static bool isHistoryTable(std::string_view table);

    // Creates both tables, each only when missing.
    static void createTable(SQLite::Database& db);
    // Its indexes, each only when missing; at every open.
    static void createIndexes(SQLite::Database& db);

    // Inserts a row written on this device (no answer: a waiting recording).
    static bool insertToTable(std::string_view table, const std::string& time, const std::string& path,
                              const std::optional<std::string>& result, const std::optional<std::string>& uid,
                              SQLite::Database& db);
    static bool insertToTable(std::string_view table, const std::string& time, const std::string& path,
                              const std::optional<std::string>& result, const std::optional<std::string>& uid,
                              DatabaseQueue& queue);
    // Inserts a row pulled from the service, keeping the service's id.
    static bool insertToTableWithServerID(std::string_view table, const std::string& time, std::int64_t serverID,
                                          const std::optional<std::string>& result,
                                          const std::optional<std::string>& uid, DatabaseQueue& queue);
    // Keeps an entry pulled from the service for the user, whose one song is
    // md5 (result is the row's answer text). An entry the user's rows hold
    // under its id already is not stored again; a row of the user recorded
    // here and pushed (or being pushed) with the entry's song and time is
    // that entry coming back, and takes the service's id instead of a second
    // row. Answers false only when the store refused.
    static bool storePulledInTable(std::string_view table, const std::string& time, std::int64_t serverID,
                                   const std::string& md5, const std::string& result,
                                   const std::optional<std::string>& uid, DatabaseQueue& queue);

    // Visible rows: waiting recordings first, then answered runs, each newest first.
    static std::vector<std::shared_ptr<DBHistory2Item>> getAllDisplayableHistoryFromTable(std::string_view table,
                                                                                           DatabaseQueue& queue);
    // The same, or nothing when the store refused the read (a file held by
    // another program): a refusal is not an empty history.
    static std::optional<std::vector<std::shared_ptr<DBHistory2Item>>> readDisplayableHistoryFromTable(
        std::string_view table, DatabaseQueue& queue);
    // A share of the list's read in steps (HistoryListRead): at most limit
    // rows after the row afterID, by id, whatever they hold; the shown ones
    // go to waiting (no answer) or answered (its answer parsed), and lastID
    // is the last row read. Answers how many rows were read.
    static int readShownShare(std::string_view table, std::int64_t afterID, int limit, std::int64_t& lastID,
                              std::vector<std::shared_ptr<DBHistory2Item>>& waiting,
                              std::vector<std::shared_ptr<DBHistory2Item>>& answered, SQLite::Database& db);
    // Visible answered rows with an id above afterID, newest first.
    static std::vector<std::shared_ptr<DBHistory2Item>> getMoreDisplayableHistoryFromTable(
        std::string_view table, std::int64_t afterID, DatabaseQueue& queue);

    // Stores a late answer; the row's time becomes now.
    static bool updateResultInTable(std::string_view table, std::int64_t id, const std::string& result,
                                    DatabaseQueue& queue);
    static bool markRemovedInTable(std::string_view table, std::int64_t id, std::int32_t removed,
                                   DatabaseQueue& queue);
    static bool markRemovedInTable(std::string_view table, const std::vector<std::int64_t>& ids,
                                   std::int32_t removed, DatabaseQueue& queue);
    // The same inside a block of the queue (one answer's marks, one user
    // action's removals, handed over without waiting); false when a row was
    // refused (the others are marked: the caller decides on the whole).
    static bool markRemovedInTable(std::string_view table, const std::vector<std::int64_t>& ids,
                                   std::int32_t removed, SQLite::Database& db);
    // Marks a row never sent, or sent with its answer unknown, as pushed (-1);
    // a row a pull gave its id meanwhile keeps it.
    static bool markPushedInTable(std::string_view table, std::int64_t id, DatabaseQueue& queue);

    // Visible answered rows of that user never sent, whose answer names exactly one song.
    static std::vector<std::shared_ptr<DBHistory2Item>> getAllPushableHistoryFromTable(std::string_view table,
                                                                                       const std::string& userID,
                                                                                       DatabaseQueue& queue);
    static std::vector<std::shared_ptr<DBHistory2Item>> getAllPushableHistoryFromTable(std::string_view table,
                                                                                       const std::string& userID,
                                                                                       SQLite::Database& db);
    // The same a share at a time, for a push read in steps: at most limit
    // rows never sent after the row afterID, by id; lastID is the last row
    // read (whatever its songs), where the next share starts.
    static std::vector<std::shared_ptr<DBHistory2Item>> getPushableHistoryFromTable(std::string_view table,
                                                                                    const std::string& userID,
                                                                                    std::int64_t afterID, int limit,
                                                                                    std::int64_t& lastID,
                                                                                    SQLite::Database& db);
    // Gives rows written while signed out (not removed, never sent) to userID,
    // except the rowids from keptFrom to keptTo (rows held for another
    // account: an empty range when keptFrom > keptTo).
    static bool updateUserIDInTable(std::string_view table, const std::string& userID, DatabaseQueue& queue,
                                    std::int64_t keptFrom = 1, std::int64_t keptTo = 0);
    // The highest serverid among the user's rows of the table as decimal
    // text; "0" when none is positive. Another account's ids say nothing of
    // what the service holds for this one.
    static std::string getMaxServerID(std::string_view table, const std::string& userID, DatabaseQueue& queue);
    // Rows of that user removed here whose removal the service must be told:
    // those it has an id of, and those pushed from here (-1), which it holds
    // as well though it never said under which id; each only once the user
    // keeps no recognition of its song in the table and no push of one of
    // its rows is without an answer (-2), since the service drops every
    // entry of a song it is told.
    static RemovableHistory getAllRemovableHistoryFromTable(std::string_view table, const std::string& userID,
                                                           DatabaseQueue& queue);
    // The same inside a block of the queue: it reads and parses every shown
    // row of the user, so the sync hands it to the queue without waiting.
    static RemovableHistory getAllRemovableHistoryFromTable(std::string_view table, const std::string& userID,
                                                           SQLite::Database& db);
    // Whether a row of the user may owe its removal (removed here, known to
    // the service): the cheap look made before the one above, over the
    // removed rows alone.
    static bool owesRemovalInTable(std::string_view table, const std::string& userID, DatabaseQueue& queue);

    static std::vector<DBHistory2TrackItem> parseTracksFromResult(const std::optional<std::string>& result);

    // Now as seconds since 1970 in "%f" form, on the run loop's clock.
    static std::string nowTimeText();
};
