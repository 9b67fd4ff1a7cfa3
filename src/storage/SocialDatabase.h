#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "records/FavoriteItem.h"

class DatabaseQueue;

// The signed-in user's own database, Documents/social<uid>.db: letters, liked
// songs with their synchronisation state, and the caches of the social
// features (notices, tasks, task examples, feed lists). The liked songs are
// read and written here; the features' own table classes handle the other
// tables through queue().
//
// The signed-in user object owns it: it opens the queue with
// openQueueForUser() and builds this object, outside any block of the main
// database queue (the first creation may move the previous generation's
// history into the main database).
class SocialDatabase : public platform::Object {
public:
    // "social<uid>.db" for an ordinary id (letters, digits, "_"); any other id
    // is hex-encoded behind "social~" so the name stays in its directory, or,
    // when that would not fit a file name, named by its SHA-256 behind
    // "social="; an empty id or one over 128 bytes gives nothing.
    static std::optional<std::string> fileNameForUser(const std::string& uid);
    static std::optional<std::filesystem::path> pathForUser(const std::string& uid);
    // The queue of that user's file; nullptr for a refused id. Check isOpen().
    static std::shared_ptr<DatabaseQueue> openQueueForUser(const std::string& uid);

    // Creates the tables (if missing) and imports the previous generation's
    // liked songs once.
    SocialDatabase(std::shared_ptr<DatabaseQueue> queue, std::string userID);

    const std::shared_ptr<DatabaseQueue>& queue() const { return queue_; }
    const std::string& userID() const { return userID_; }

    // --- liked songs (table "feedfavorite") ------------------------------------------
    // A row stored with a pending status (0 or 1) is the user's own change.
    bool addFavorite(const FavoriteItem& item);
    // askedAt: the FavoriteChangeLog mark taken when the service was asked
    // for these songs; a song the user changed since is left as it is here
    // (the answer is older than the change). Without it every song is added.
    bool addFavorites(const std::vector<std::shared_ptr<FavoriteItem>>& items,
                      std::optional<std::uint64_t> askedAt = std::nullopt);
    std::vector<std::shared_ptr<FavoriteItem>> getFavorites();
    // The same, or nothing when the store refused the read (a file held by
    // another program): a refusal is not an empty list.
    std::optional<std::vector<std::shared_ptr<FavoriteItem>>> readFavorites();
    std::int32_t getFavoriteCount();
    std::int32_t getAllFavoriteCount();
    bool isFavorite(const std::optional<std::string>& md5sum);
    std::int32_t getFavoriteStatus(const std::optional<std::string>& md5sum);
    // The first row waiting for the service (an unlike, 0, or a like, 1), in
    // table order; withSongID passes over rows without a song id, which can
    // be neither sent nor addressed.
    std::shared_ptr<FavoriteItem> getFirstPenddingFavorite(bool withSongID = false);
    bool updateStatusByMD5sum(const std::string& md5sum, std::uint32_t fromStatus, std::uint32_t toStatus);
    bool removeFavorite(const std::optional<std::string>& md5sum, std::uint32_t status);
    // The same for several songs (each with its status now): one user
    // action's changes, one transaction handed to the database's queue
    // without waiting; all are kept or none. done runs on the main thread
    // with whether they were kept.
    struct StatusChange {
        std::string md5sum;
        std::uint32_t fromStatus = 0;
    };
    void updateStatusesByMD5sum(std::vector<StatusChange> changes, std::uint32_t toStatus,
                                std::function<void(bool kept)> done);

private:
    void createTables();
    void importOldFavorites();
    void noteFavoriteChange(const std::optional<std::string>& md5sum) const;

    std::shared_ptr<DatabaseQueue> queue_;
    std::string userID_;
};
