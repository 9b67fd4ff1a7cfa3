#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/DBHistory2Item.h"
#include "storage/DBLocalItem.h"
#include "storage/DBNewsItem.h"
#include "storage/DBUserStatistic.h"

class DatabaseQueue;

// The main database facade: class operations only. Its one queue belongs to
// the file Documents/Zorvek.db, opened, created and migrated to the current
// schema the first time the facade is used for that file. Row classes of
// other areas keep their rows in the same file through queue().
class VelmoDatabase {
public:
    static constexpr const char* kFileName = "Zorvek.db";

    VelmoDatabase() = delete;

    // The main queue (never null). When the file cannot be used the queue is
    // unavailable: it runs nothing, lists read from it are empty, and the
    // file is left untouched; openError() says why.
    static std::shared_ptr<DatabaseQueue> queue();
    static std::filesystem::path path();
    static std::optional<std::string> openError();

    // The signed-in user's id when a user object has already been restored;
    // the database never starts the restoring itself, since that reads the
    // user table through this same queue. Unset (no provider) means signed out.
    using UserIDProvider = std::function<std::optional<std::string>()>;
    static void setCurrentUserIDProvider(UserIDProvider provider);
    static std::optional<std::string> currentUserID();

    // The device identifier written with usage events; by default the
    // user-defaults value "uuid_md5sum".
    static void setDeviceIdentifierProvider(std::function<std::string()> provider);
    static std::string deviceIdentifier();

    // Forgets the open queue, so the next use opens the file again and runs
    // the schema check as a new launch would (tests and relaunch in place).
    static void closeForRelaunch();

    // --- recognition history (tables "history2m" and "history2a") ---------------
    static bool addToHistory(const std::string& table, const std::string& path,
                             const std::optional<std::string>& result);
    // An entry pulled from the service; one the user's rows hold already
    // (by its id, or as the row this device pushed) is not stored twice.
    static bool addToHistoryFromServer(const std::string& table, const std::string& md5sum, const std::string& title,
                                       const std::string& artist, const std::string& iconUrl,
                                       const std::string& time, const std::optional<std::string>& userID,
                                       std::int64_t serverID);
    static std::vector<std::shared_ptr<DBHistory2Item>> getAllDisplayableHistorys(const std::string& table);
    // Nothing when the store refused the read.
    static std::optional<std::vector<std::shared_ptr<DBHistory2Item>>> readDisplayableHistorys(
        const std::string& table);
    static std::vector<std::shared_ptr<DBHistory2Item>> getMoreDisplayableHistorys(const std::string& table,
                                                                                   std::int64_t afterID);
    static bool updateHistoryResultInTable(const std::string& table, std::int64_t id, const std::string& result);
    static bool markHistoryRemovedInTable(const std::string& table, std::int64_t id, std::int32_t removed);
    static bool markHistoryRemovedInTable(const std::string& table, const std::vector<std::int64_t>& ids,
                                          std::int32_t removed);
    static bool markHistoryPushedInTable(const std::string& table, std::int64_t id);
    static std::vector<std::shared_ptr<DBHistory2Item>> getAllPushableHistorys(const std::string& table,
                                                                               const std::string& userID);
    static std::string getHistoryServerMaxID(const std::string& table, const std::string& userID);
    static RemovableHistory getAllRemovableHistoryFromTable(const std::string& table, const std::string& userID);
    // Gives rows written while signed out to userID: both history tables, then the download list.
    static void updateUserID(const std::string& userID);

    // Moves the previous generation's history rows into "history2m", in
    // steps on the database's queue (OldHistoryImport); runs at every launch
    // and does nothing once they were moved. done, when given, runs on the
    // main queue with the number of rows moved.
    static void loadOldDB(std::function<void(std::size_t moved)> done = nullptr);

    // --- local songs (table "local") -------------------------------------------------
    static void addtoLocalWithItems(const std::vector<LocalMediaCollection>& collections,
                                    const std::function<void()>& block);
    static void scanDownloadedItemInLocal(const std::function<void()>& block);
    static bool addToLocalWithMD5(const std::string& md5sum, const std::string& title, const std::string& album,
                                  const std::string& artist, const std::string& path);
    static std::int32_t getLocalCount();
    static std::vector<std::shared_ptr<DBLocalItem>> getAllLocal();
    static bool removeSongFromLocal(const std::optional<std::string>& md5sum);

    // --- usage events (table "userstatistic") ----------------------------------------
    // Handed to the queue without waiting (DBUserStatistic::addUserStatistic).
    static bool addUserStatistic(const std::string& method, const std::optional<std::string>& param);
    static std::vector<std::shared_ptr<DBUserStatistic>> getUserStatistic();
    static bool removeUserStatistic(const std::vector<std::shared_ptr<DBUserStatistic>>& events);

    // --- message box (table "vlnews") --------------------------------------------------
    static bool addSystemMessage(const std::string& sortkey, const std::string& title, const std::string& description,
                                 const std::string& sysType, const std::string& sysContents,
                                 const std::string& sysTime);
    static bool addFeedbackReply(const std::string& sortkey, const std::string& title, const std::string& description,
                                 const std::string& ask, const std::string& asktime, const std::string& replay,
                                 const std::string& replytime);
    static std::optional<std::string> getLatestSortkey(const std::string& type);
    static bool hasUnreadNews();
    static std::vector<std::shared_ptr<DBNewsItem>> getAllVLNews();
    static bool markNewsRead(const std::string& sortkey);
    static bool markNewsDelete(const std::string& sortkey);

private:
    static void createTables(DatabaseQueue& queue);
};
