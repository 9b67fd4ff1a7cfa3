#pragma once

#include <string>

#include <SQLiteCpp/Database.h>

// Which of a user's lists have been pulled from the service at least once
// (table "sync_pulled" of the main database, one row per user and list
// type). A sign-in pulls the lists; a program that ends before their answers
// would otherwise never pull them, so a later start pulls every list of the
// signed-in user that has no mark yet. The mark lives with the rows it
// speaks for: a main database set aside takes its marks along.
struct DBSyncPulledMark {
    static void createTable(SQLite::Database& db);
    // Set once a pull read the user's list to its end (an answer shorter
    // than asked) with every entry kept; false when the store refused.
    static bool mark(const std::string& userID, const std::string& type);
    static bool isMarked(const std::string& userID, const std::string& type);
    // The same inside a block of the main database's queue (the page that
    // ended the list); throws on an SQLite error so that block rolls back.
    static void mark(const std::string& userID, const std::string& type, SQLite::Database& db);
    static void unmark(const std::string& userID, const std::string& type, SQLite::Database& db);
    // Once, when the pulls' positions are first kept: marks set before then
    // may have been set after one full page (an earlier rule), so every list
    // they name is read to its end once more; its rows are not stored twice.
    static void forgetMarksOfEarlierRule(SQLite::Database& db);
};
