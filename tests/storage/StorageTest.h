#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Directories.h"
#include "storage/DatabaseQueue.h"
#include "storage/OldHistoryImport.h"
#include "storage/SocialDatabase.h"
#include "storage/VelmoDatabase.h"
#include "support/PlatformTest.h"

namespace storagetest {

// A platform test whose main database starts closed, with nobody signed in.
class StorageTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        VelmoDatabase::closeForRelaunch();
        VelmoDatabase::setCurrentUserIDProvider(nullptr);
        VelmoDatabase::setDeviceIdentifierProvider(nullptr);
    }
    void TearDown() override {
        VelmoDatabase::closeForRelaunch();
        VelmoDatabase::setCurrentUserIDProvider(nullptr);
        VelmoDatabase::setDeviceIdentifierProvider(nullptr);
        PlatformTest::TearDown();
    }

    std::filesystem::path documents() const { return platform::Directories::standard().documents(); }

    // The per-user database of "me", opened as the program opens it.
    static std::shared_ptr<SocialDatabase> social() {
        return std::make_shared<SocialDatabase>(SocialDatabase::openQueueForUser("me"), "me");
    }

    // The previous generation's history moved as at a start, its steps run
    // to the end; the rows this import moved. Each step is waited for on
    // its own: a heavy import on a busy machine takes long, and goes on.
    std::size_t importOldHistory() {
        std::optional<std::size_t> moved;
        VelmoDatabase::loadOldDB([&](std::size_t n) { moved = n; });
        waitForEachStep([&] { return moved.has_value(); });
        return *moved;
    }
    // Every import of the old history started (a sign-in starts one) run to its end.
    void finishOldHistoryImports() {
        waitForEachStep([] { return OldHistoryImport::running() == 0; });
    }
    void waitForEachStep(const std::function<bool()>& ended) {
        while (!ended()) {
            const auto steps = OldHistoryImport::stepsEnded();
            if (!pumpUntil([&] { return ended() || OldHistoryImport::stepsEnded() != steps; }))
                throw std::runtime_error("a step of the old history's import never ended");
        }
    }

    void signIn(const std::string& uid) {
        VelmoDatabase::setCurrentUserIDProvider([uid] { return std::optional<std::string>(uid); });
    }

    // Builds a database file from SQL text, as an earlier version left it.
    static void writeDatabase(const std::filesystem::path& file, const std::string& sql) {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(sql);
    }
    static void writeFixture(const std::filesystem::path& file, const std::string& fixtureName) {
        std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "fixtures" / fixtureName);
        std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        writeDatabase(file, sql);
    }
    // Read through the file's own queue when the program has it open: a
    // second connection's read could make the program's commit of a page
    // stored off the main thread fail as busy.
    static long long count(const std::filesystem::path& file, const std::string& sql) {
        if (!std::filesystem::exists(file)) throw std::runtime_error("no database file " + file.string());
        long long value = 0;
        bool read = false;
        auto queue = DatabaseQueue::open(file);
        if (queue->isOpen()) read = queue->inDatabase([&](SQLite::Database& db) { value = db.execAndGet(sql).getInt64(); });
        if (!read) throw std::runtime_error("could not read " + file.string());
        return value;
    }
};

}  // namespace storagetest
