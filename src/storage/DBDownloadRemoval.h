#pragma once

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

// Removals of the download list a user still owes the service for songs
// whose row has since been downloaded again (table "download_removal", in
// the main database). The row then belongs to whoever downloaded it again,
// while the service may still list the song for the user who removed it:
// that removal is kept here, per user and song, until the service confirms
// it. Every operation runs inside a block of the main database queue.
struct DBDownloadRemoval {
    static void createTable(SQLite::Database& db);
    // Keeps the removal the user owes for the song (once per user and song).
    static void keep(SQLite::Database& db, const std::string& md5sum, const std::string& userID);
    static bool isOwed(SQLite::Database& db, const std::string& md5sum, const std::string& userID);
    static std::vector<std::string> owedSongs(SQLite::Database& db, const std::string& userID);
    // The service confirmed the user's removal of the song.
    static void settle(SQLite::Database& db, const std::string& md5sum, const std::string& userID);
};
