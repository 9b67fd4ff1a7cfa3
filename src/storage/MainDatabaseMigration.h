#pragma once

#include <optional>
#include <string>

class DatabaseQueue;

// Brings the main database file to the current schema (version 2) in one pass,
// moving what earlier schemas left behind (old history tables, recordings
// listed in the user defaults) into the history tables. A file already at
// version 2 is not changed.
class MainDatabaseMigration {
public:
    static constexpr unsigned kCurrentVersion = 2;
    static constexpr const char* kUnrecognizedRecordFileKey = "kUnrecognizedRecordFile";

    // uid: the signed-in user's id when one was already restored.
    static void run(DatabaseQueue& queue, const std::optional<std::string>& uid);
};
