#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Object.h"

class DatabaseQueue;

// One song of the device's music library as the local-music list takes it.
struct LocalMediaItem {
    std::uint64_t persistentID = 0;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> albumTitle;
    std::optional<std::string> assetURL;
};
using LocalMediaCollection = std::vector<LocalMediaItem>;

// One row of the local-music list (table "local"): a song of the device's
// library or a downloaded file, playable without the network.
struct DBLocalItem : platform::Object {
    std::string md5sum;       // library persistent id as decimal text, or the song's md5sum
    bool isFromItunes = false;
    std::string title;
    std::string artist;
    std::string album;
    std::string path;         // asset URL, or the download file
    std::string firstLetterTitle;   // left empty by the list
    std::string firstLetterArtist;  // left empty by the list
    bool deleteChecked = false;     // never stored

    bool isLocalFileExist() const;

    static void createTable(SQLite::Database& db);

    // Each callback runs on the database queue, inside the transaction, once
    // per row actually inserted; it must not submit work to that queue.
    // Called off the main thread: the songs are stored kSongsAStep a
    // transaction, each well within the queue's longest step, the next
    // handed over when the previous one is kept. Between two shares:
    //   program's end, kill -9  the shares kept stay; the next scan adds
    //                           the rest and skips the kept by their key
    //   store refusing          that share is rolled back, the others kept
    //   cancel meanwhile        what was stored stays (as for a cancel
    //                           after the query)
    //   sign-out, sign-in       the list is the device's, not an account's
    //   a read of the list      waits behind one share at most
    //   busy machine            a share is bounded by its rows, not time
    static constexpr std::size_t kSongsAStep = 500;
    static void addtoLocalWithItems(const std::vector<LocalMediaCollection>& collections,
                                    const std::function<void()>& block, DatabaseQueue& queue);
    static void scanDownloadedItemInLocal(const std::function<void()>& block, DatabaseQueue& queue);
    static bool addToLocalWithMD5(const std::string& md5sum, const std::string& title, const std::string& album,
                                  const std::string& artist, const std::string& path, DatabaseQueue& queue);
    // The same inside a block of the queue.
    static bool addToLocalWithMD5(const std::string& md5sum, const std::string& title, const std::string& album,
                                  const std::string& artist, const std::string& path, SQLite::Database& db);
    static std::int32_t getLocalCount(DatabaseQueue& queue);
    static std::vector<std::shared_ptr<DBLocalItem>> getAllLocal(DatabaseQueue& queue);
    static bool removeSongFromLocal(const std::optional<std::string>& md5sum, DatabaseQueue& queue);
    // The same for several songs inside a block of the queue; false when a
    // row was refused (the caller rolls back).
    static bool removeSongsFromLocal(const std::vector<std::optional<std::string>>& md5sums, SQLite::Database& db);
};
