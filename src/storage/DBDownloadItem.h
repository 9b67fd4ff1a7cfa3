#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Object.h"

class VelmoDownloadJob;

// One song the user downloads or has downloaded: a row of the main
// database's table "download" and the entry the download manager keeps.
// The class operations hold every statement on the table; each runs on the
// main database queue.
struct DBDownloadItem : platform::Object {
    // Values of `state`.
    static constexpr std::int32_t kStateStopped = 0;
    static constexpr std::int32_t kStateWaiting = 1;
    static constexpr std::int32_t kStateDownloading = 2;
    static constexpr std::int32_t kStatePaused = 3;
    static constexpr std::int32_t kStateDownloaded = 4;
    // Written to `serverid` once pushed; reads back as -1 through a signed
    // 32-bit read.
    static constexpr std::int64_t kPushedMarker = 4294967295LL;
    // Written to `serverid` of a listed row whose owner still owes the
    // service a removal of the same song (downloaded again before the
    // service confirmed it was removed): the service may still list the old
    // entry, so the new download is pushed only once that removal is
    // confirmed (one entry per song). Reads back as -2 through a signed
    // 32-bit read.
    static constexpr std::int64_t kRevivedMarker = 4294967294LL;

    // A removal as it was sent to the service: which row, in which state, or
    // a removal kept apart for a song downloaded again (DBDownloadRemoval).
    struct SentRemoval {
        std::string md5sum;
        std::int32_t removed = 0;
        std::int64_t serverID = 0;  // the stored value, markers unsigned
        bool keptApart = false;
    };

    std::optional<std::string> md5sum;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::int32_t state = kStateStopped;
    std::optional<std::string> userID;
    std::int32_t serverID = 0;
    std::int32_t removed = 0;   // 0 listed, 1 removed here, 2 removal confirmed
    std::optional<std::string> time;
    std::optional<std::string> url;          // not stored
    std::shared_ptr<VelmoDownloadJob> job;   // not stored
    bool checked = false;                    // not stored

    // A file exists at the download path of this artist and title.
    bool isLocalFileExist() const;

    static void createTable(SQLite::Database& db);
    static void upgradeTable_0_2(SQLite::Database& db);

    static std::int32_t getDownloadCount();
    static std::vector<std::shared_ptr<DBDownloadItem>> getAllDownloading();
    static std::vector<std::shared_ptr<DBDownloadItem>> getAllDownloaded();
    static std::vector<std::shared_ptr<DBDownloadItem>> getAllPushableDownloadedItemsWithUserID(
        const std::string& userID);
    static std::vector<std::string> getAllRemovableDownloadedItemsWithUserID(const std::string& userID);
    // Every removal of the user the service still has to hear: the removed
    // rows it knows, and the removals kept for songs downloaded again (by
    // this user or another) before the service confirmed them.
    static std::vector<SentRemoval> getAllOwedRemovalsWithUserID(const std::string& userID);
    static bool addDownloadItem(const DBDownloadItem& item);
    // Whether the table has a row for the song (listed or removed).
    static bool isStored(const std::string& md5sum);
    // A row pulled from the service (it names its user), inside a block of
    // the main database's queue: a song the table already has stays as it
    // is. False only when the store refused the row.
    static bool storePulled(const DBDownloadItem& item, SQLite::Database& db);
    // For a download made on this device: inserts the row, or when the row
    // for the song was marked removed, gives it back as a listed row (removed
    // 0) with this record's fields. Either way the row belongs to whoever is
    // signed in now (nobody when signed out). A removal the earlier owner
    // still owes the service is kept apart for him; the row gets server id
    // 0, or the revived marker when its new owner owes such a removal
    // himself. A listed row stays as it is.
    static bool addOrReviveDownloadItem(const DBDownloadItem& item);
    static bool updateDownloadItemDownloadState(const DBDownloadItem& item);
    static bool markDownloadItemRemoved(const DBDownloadItem& item);
    static bool markDownloadItemRemoved(const std::vector<std::string>& md5sums, std::int32_t removed);
    // Marks the rows removed inside a block of the queue (one user action's
    // removals); false when a row was refused (the caller rolls back).
    static bool markDownloadItemsRemoved(const std::vector<std::optional<std::string>>& md5sums,
                                         SQLite::Database& db);
    // The service confirmed these removals of the user. A row of his still
    // as it was sent becomes 2 when removed; a removal kept apart is settled;
    // his song downloaded again over a removal becomes pushable (server id
    // 0). A row removed again since it was sent keeps that removal owed.
    // Answers how many rows became pushable, or nullopt when the store refused.
    static std::optional<int> confirmDownloadItemsRemoved(const std::string& userID,
                                                          const std::vector<SentRemoval>& sent);
    // The same inside a block of the main database's queue (the answer's
    // marks, one transaction handed over without waiting).
    static int confirmDownloadItemsRemoved(const std::string& userID, const std::vector<SentRemoval>& sent,
                                           SQLite::Database& db);
    // The rows nobody owns (listed, never sent) become the user's; one whose
    // song he still owes a removal of waits for it under the revived marker.
    static bool updateDownloadItemUserID(const std::string& userID);
    static bool markDownloadItemPushed(const std::string& md5sum);
    // The songs of an accepted push, inside a block of the main database's
    // queue: one answer's marks are one transaction.
    static void markDownloadItemsPushed(const std::vector<std::string>& md5sums, SQLite::Database& db);
    // The highest service id among the user's rows as decimal text ("0" when
    // none): another account's ids say nothing of what the service holds for him.
    static std::string getDownloadMaxServerIDwithUserID(const std::string& userID);
    // Every row in state 4, removed or not, on an open handle: the scan of
    // finished downloads into the local-music list runs inside its own block.
    static std::vector<std::shared_ptr<DBDownloadItem>> getAllFinished(SQLite::Database& db);
};
