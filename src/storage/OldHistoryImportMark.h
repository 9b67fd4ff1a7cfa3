#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace SQLite {
class Database;
}

// What an import of the previous generation's history keeps in the main
// database, committed with the rows of each step, so a resumed import (at
// this start or after the program's end or a kill) goes on as it was:
// where it stopped in the old file, whose rows it writes, and which rows it
// stored before an owner was known. Read and written on the main database's
// queue only, inside the step's transaction.
struct OldHistoryImportMark {
    // The old file's last row the import took, and a digest of that row;
    // none once every row is taken (the mark then stays only while rows
    // stored without an owner wait for the owner's id).
    std::optional<std::int64_t> lastID;
    std::string digest;
    // The account every old row goes to: the one current when the import
    // began, or, when none was, the one that signed in next. Once set it
    // never changes.
    std::optional<std::string> owner;
    // The rowids of "history2m" the import stored while no owner was known
    // (the rows still without one among them get the owner's id).
    std::optional<std::int64_t> unownedFrom;
    std::optional<std::int64_t> unownedTo;

    static std::optional<OldHistoryImportMark> read(SQLite::Database& db);
    // Writes the mark, or removes it when none is given.
    static void write(SQLite::Database& db, const std::optional<OldHistoryImportMark>& mark);
    // Sets the owner of an import that has none yet; nothing when it has one
    // or when no mark is stored.
    static void adopt(SQLite::Database& db, const std::string& owner);
    // The rows stored without an owner that are kept for an owner other
    // than userID (a sign-in must not take them): an empty range when none.
    static std::pair<std::int64_t, std::int64_t> rowsKeptFromAnotherAccount(SQLite::Database& db,
                                                                            const std::string& userID);
};
