#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/FavoriteItem.h"

namespace SQLite {
class Database;
}

// The previous application generation's file Documents/ZorvekLog.db, which
// holds history rows (for the main database) and liked songs (for the first
// per-user database). It is opened directly, not through a queue.
//
// Each import empties its own table only after its rows were stored in the
// new place, and the file is deleted only once both tables are empty. So
// whichever of the two imports runs first at a launch, nothing is lost, and
// a file that cannot be opened is kept as it is. The history rows leave the
// file in its own transaction, committed once they are stored: a file that
// cannot give them up at a start (read-only, held by another program) keeps
// them for a later start rather than having them imported at each. The
// liked songs are few and move in one block; the history, which a heavy
// user has by the hundred thousand, moves in steps (OldHistoryImport).
class OldGenerationFile {
public:
    static constexpr const char* kFileName = "ZorvekLog.db";
    static constexpr const char* kUnrecognizedSearchType = "未识别歌曲";

    static std::filesystem::path path();
    static bool exists();

    // The history rows move in steps on the main database's queue: see
    // OldHistoryImport.

    // Hands the liked songs, newest first, as upload-pending favourites to
    // store, and empties the file's table once store kept them (both or
    // neither). False when the file is missing, cannot be read or give them
    // up now, or store refused them.
    using StoreFavorites = std::function<bool(const std::vector<std::shared_ptr<FavoriteItem>>&)>;
    static bool importFavorites(const StoreFavorites& store);

    // Deletes the file when neither table holds rows any more.
    static void removeIfConsumed();

    // The file opened for an import, or nothing (with one clear line) when
    // it cannot be read: its temporary files inside the data root, none of
    // its triggers or views run, its statements bounded in work.
    static std::unique_ptr<SQLite::Database> openForImport();
    // Held around each use of the file in this process: the history's
    // steps on the database's queue and the liked songs' import take its
    // exclusive lock, and one must not find the file held by the other.
    static std::unique_lock<std::mutex> lockAccess();
};
