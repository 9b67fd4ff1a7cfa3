#pragma once

#include <filesystem>

#include <SQLiteCpp/Database.h>

// A database file read back is outside input: it may hold what the program
// never made. The program makes no triggers and no views, so any in a file
// were put there by something else, and they run the file's own code inside
// the program's statements: a trigger whose body never ends holds every
// insert, a view of endless rows every read (and SQLite's sort of them fills
// a temporary file without end).
namespace ForeignSchema {

// This connection never runs a trigger or a view (a statement that reads a
// view fails instead).
void neverRun(SQLite::Database& db);

// neverRun, then removes every trigger and view from the file (logged), so a
// view standing in a table's place leaves room for the table again. The rows
// of the file's tables are not touched. A file that cannot be written keeps
// them, never run.
void remove(SQLite::Database& db, const std::filesystem::path& path);

// The most work one block of statements may do, in SQLite's virtual machine
// steps: far past what the program's own statements take on a history of a
// hundred thousand rows (a few million steps), and reached in one to three
// seconds (SQLite runs 40 to 100 million steps a second). A statement still
// running past it ends with SQLITE_INTERRUPT.
inline constexpr long long kMostStepsABlock = 100'000'000;
// Bounds the work of this connection's statements: *checks counts the
// progress checks since the block began, which the caller sets to 0 at
// each block's start; it must outlive the connection.
void boundWork(SQLite::Database& db, long long* checks);

}  // namespace ForeignSchema
