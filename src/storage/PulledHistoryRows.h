#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

// Where an entry pulled from the service goes in a recognition history
// table: the row of that id already held, the row recorded here that the
// entry is (pushed from here, or whose push may have arrived), or a new row.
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

    // The row recorded here by the user that the pulled entry of this song
    // and time is: one that the service has no id of yet (pushed, sent with
    // its answer lost, or never heard of) and whose one song is md5.
    static std::optional<std::int64_t> rowPushedAs(SQLite::Database& db, std::string_view table,
                                                   const std::string& time, const std::string& md5,
                                                   const std::optional<std::string>& uid);
};
