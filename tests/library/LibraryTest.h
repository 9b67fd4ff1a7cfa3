#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/VelmoDownloadJob.h"
#include "services/VelmoDownloadManager.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/FileDownloadOperation.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"
#include "support/AppTest.h"

namespace librarytest {

// A listener that writes down what the download manager told it.
struct Listener : VelmoDownloadDelegate {
    // One entry per onChanged call; nullopt marks a change with no error.
    std::vector<std::optional<platform::Error>> changes;
    std::vector<int> progress;
    void onChanged(const std::optional<platform::Error>& error) override { changes.push_back(error); }
    void onProgress(const std::shared_ptr<DBDownloadItem>& item) override {
        // An item without a job records -1, so there is still exactly one entry per callback.
        progress.push_back(item->job ? item->job->progress() : -1);
    }
};

// An application test with a fresh main database and download manager, the
// stand-in web API, and nobody signed in.
class LibraryTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        VelmoDatabase::closeForRelaunch();
        // Null providers leave the database and sync with no user from an earlier test.
        VelmoDatabase::setCurrentUserIDProvider(nullptr);
        VLSyncUtils::setCurrentUserProvider(nullptr);
        VelmoDownloadManager::relaunchForTests();
        // Put back to 0 in TearDown, so the small size only holds for this test.
        VelmoDownloadJob::setTransferChunkSize(1000);
        server = std::make_unique<standin::StandinServer>();
        pointWebApiAt(server->baseUrl());
    }
    void TearDown() override {
        // Pulls store their results off the main thread, so they must end before the manager is
        // relaunched and the database closed under them.
        pumpUntil([] { return !VLSyncUtils::isPulling(); });
        VelmoDownloadManager::relaunchForTests();
        VLSyncUtils::setSyncDownloadedHandler(nullptr);
        VelmoDownloadJob::setTransferChunkSize(0);
        server.reset();
        VelmoDatabase::closeForRelaunch();
        AppTest::TearDown();
    }

    static std::shared_ptr<DBDownloadItem> record(const std::string& md5, const std::string& title,
                                                  const std::string& artist) {
        auto item = std::make_shared<DBDownloadItem>();
        item->md5sum = md5;
        item->title = title;
        item->artist = artist;
        return item;
    }
    static std::filesystem::path fileOf(const std::string& title, const std::string& artist) {
        return VelmoDownloadManager::pathForDownloadedFileWithTitle(title, artist);
    }
    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the next line reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string bytes(size_t n) {
        std::string out(n, '\0');
        // Letters cycle a to z, so bytes(28) gives "abc…xyzab": exactly n non-zero bytes.
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + i % 26);
        return out;
    }
    // Runs the main loop briefly so that something that should not happen would show.
    // Pulls store what they brought off the main thread: let them end first.
    void settle() {
        pumpUntil([] { return !VLSyncUtils::isPulling(); });
        // A condition that is never true makes this run for the whole 0.2 window. The next line
        // then waits out any pull started during that window.
        pumpUntil([] { return false; }, 0.2);
        pumpUntil([] { return !VLSyncUtils::isPulling(); });
    }

    std::unique_ptr<standin::StandinServer> server;
};

}  // namespace librarytest
