#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

// Where an entry pulled from the service goes in a recognition history
// table: the row of that id already held, the row of the same user, song and
// time that the entry is (pushed from here, whose push may have arrived, or
// listed by the service before under another id), or a new row. A removed
// row stays removed; one whose removal was confirmed while the service
// still lists it owes its removal again.
// Every lookup goes through an index, so storing a page costs the same with
// ten rows held as with thirty thousand.
struct PulledHistoryRows {
    // The one-song answer the recognition service would have given, so a
    // pulled row lists and synchronises like one answered here.
    static std::string answerFor(const std::string& md5, const std::string& title, const std::string& artist);

    // Creates the indexes the lookups use on both tables, each once.
    static void createIndexes(SQLite::Database& db);

    // Stores one pulled entry inside the caller's block of the main
    // database's queue. False when a statement was refused.
    static bool store(SQLite::Database& db, std::string_view table, const std::string& time, std::int64_t serverID,
                      const std::string& md5, const std::string& result, const std::optional<std::string>& uid);

    // The user's row that a pulled entry of this song and time is: a
    // recognition carries its time (the instant it was answered, to the
    // microsecond, sent as the push's timestamp and given back as the
    // entry's), so two real recognitions of one song differ there, and an
    // entry equal to a row in user, song and time is that row, whatever its
    // state: one the service has no id of yet (pushed, sent with its answer
    // lost, never heard of), or one holding the id of another listing of it
    // (a push the service kept twice). Rows without an id come first.
    struct HeldRow {
        std::int64_t id = 0;
        bool withoutServiceID = false;
    };
    static std::optional<HeldRow> rowHeldAs(SQLite::Database& db, std::string_view table, const std::string& time,
                                            const std::string& md5, const std::optional<std::string>& uid);
};
