#include "library/LibraryTest.h"

#include <algorithm>
#include <set>

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "common/VLError.h"
#include "platform/foundation/Localization.h"
#include "standin/HistorySyncService.h"
#include "storage/VLSyncUtils.h"
#include "storage/DatabaseQueue.h"
#include "storage/DBLocalItem.h"
#include "storage/DownloadFileLocation.h"
#include "support/RefusingStore.h"

namespace {

using librarytest::LibraryTest;
using librarytest::Listener;

class VelmoDownloadManagerTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        manager = VelmoDownloadManager::sharedInstance();
        listener = std::make_shared<Listener>();
        manager->addDelegate(listener);
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {"kLocalChangedNotify", "kMusicDownloaded"})
            tokens.push_back(center.addObserver(name, [this](const platform::Notification& n) {
                posted.push_back(n.name);
            }));
    }
    void TearDown() override {
        tokens.clear();
        manager.reset();
        LibraryTest::TearDown();
    }

    // A fresh manager from the table, as after a new start of the process.
    void relaunch() {
        VelmoDownloadManager::relaunchForTests();
        manager = VelmoDownloadManager::sharedInstance();
    }
    static std::vector<std::string> md5s(const std::vector<VelmoDownloadManager::Entry>& list) {
        std::vector<std::string> out;
        for (auto& item : list) out.push_back(item->md5sum.value_or("?"));
        return out;
    }

    std::shared_ptr<VelmoDownloadManager> manager;
    std::shared_ptr<Listener> listener;
    std::vector<std::shared_ptr<platform::ObserverToken>> tokens;
    std::vector<std::string> posted;
};

TEST_F(VelmoDownloadManagerTest, PathForwardsToTheOneFileLocationRule) {
    DBDownloadItem item;
    item.title = "Water/loo";
    item.artist = "Abba";
    EXPECT_EQ(VelmoDownloadManager::pathForDownloadedFile(item),
              DownloadFileLocation::pathForDownloadedFileWithTitle(item.title, item.artist));
    EXPECT_EQ(VelmoDownloadManager::pathForDownloadedFileWithTitle("Waterloo", "Abba").filename(),
              "Abba - Waterloo.mp3");
}

TEST_F(VelmoDownloadManagerTest, ADownloadFetchesItsAddressTransfersAndEndsListedAndLocal) {
    std::string audio = bytes(4000);
    server->music().addSong("m1", audio, "m1.mp3");
    auto item = record("m1", "Waterloo", "Abba");
    manager->start(item);
    EXPECT_EQ(item->state, DBDownloadItem::kStateWaiting);
    EXPECT_EQ(md5s(manager->downloadingEntrys()), std::vector<std::string>{"m1"});
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; }));

    EXPECT_EQ(platform::readFile(fileOf("Waterloo", "Abba")), audio);
    EXPECT_TRUE(manager->downloadingEntrys().empty());
    EXPECT_EQ(md5s(manager->downloadedEntrys()), std::vector<std::string>{"m1"});
    EXPECT_EQ(listener->progress, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(posted, (std::vector<std::string>{"kLocalChangedNotify", "kMusicDownloaded"}));
    auto address = server->requestsTo("/zorvekData/getmp3Link.php").at(0);
    EXPECT_EQ(address.queryValue("md5"), "m1");
    EXPECT_EQ(address.queryValue("version"), "1.0");
    auto stored = DBDownloadItem::getAllDownloaded();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0]->time.has_value());
    auto local = VelmoDatabase::getAllLocal();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0]->md5sum, "m1");
    EXPECT_FALSE(local[0]->isFromItunes);
    for (auto& change : listener->changes) EXPECT_FALSE(change.has_value());
}

TEST_F(VelmoDownloadManagerTest, StartingAHeldSongDoesNothing) {
    server->music().addSong("m1", bytes(100), "m1.mp3");
    manager->start(record("m1", "A", "B"));
    manager->start(record("m1", "A", "B"));
    manager->start(record("", "", ""));  // a new key is fine
    auto keyless = std::make_shared<DBDownloadItem>();
    manager->start(keyless);             // no key: refused
    EXPECT_EQ(manager->downloadingEntrys().size(), 2u);
    EXPECT_EQ(manager->allEntrys().size(), 2u);
}

TEST_F(VelmoDownloadManagerTest, AnExistingFileEndsAtOnceAndKeepsItsRowAfterARestart) {
    writeFile(fileOf("Song", "Band"), "already here");
    auto item = record("m1", "Song", "Band");
    manager->start(item);
    EXPECT_EQ(item->state, DBDownloadItem::kStateDownloaded);
    EXPECT_EQ(md5s(manager->downloadedEntrys()), std::vector<std::string>{"m1"});
    EXPECT_EQ(posted, (std::vector<std::string>{"kLocalChangedNotify", "kMusicDownloaded"}));
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 1);
    settle();
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 0u);
    relaunch();
    ASSERT_EQ(md5s(manager->downloadedEntrys()), std::vector<std::string>{"m1"});
    EXPECT_TRUE(manager->downloadedEntrys()[0]->time.has_value());
    EXPECT_EQ(DBDownloadItem::getDownloadCount(), 1);
}

TEST_F(VelmoDownloadManagerTest, ASongDownloadedAgainAfterItsRemovalIsListedAfterARestart) {
    struct Case {
        std::string what;
        std::function<void(const VelmoDownloadManager::Entry&)> removeIt;
    };
    const std::vector<Case> cases{
        {"remove", [&](const VelmoDownloadManager::Entry& item) { manager->remove(item); }},
        {"removeDownloaded", [&](const VelmoDownloadManager::Entry& item) { manager->removeDownloaded({item}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string md5 = "r-" + c.what;
        server->music().addSong(md5, bytes(300), md5 + ".mp3");
        auto first = record(md5, c.what, "A");
        manager->start(first);
        ASSERT_TRUE(pumpUntil([&] { return first->state == DBDownloadItem::kStateDownloaded; }));
        c.removeIt(first);
        ASSERT_FALSE(manager->entryFor(md5));
        // Again, as the song screen does: a new record for a song not held.
        auto again = record(md5, c.what, "A");
        manager->start(again);
        ASSERT_TRUE(pumpUntil([&] { return again->state == DBDownloadItem::kStateDownloaded; }));
        relaunch();
        auto held = manager->entryFor(md5);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->state, DBDownloadItem::kStateDownloaded);
        EXPECT_EQ(held->removed, 0);
        EXPECT_EQ(held->serverID, 0);  // the service hears of it again
    }
    // Removed while it was still transferring, then downloaded again.
    server->music().addSong("r3", bytes(300), "r3.mp3");
    server->hold("/audio/r3.mp3");
    auto first = record("r3", "Three", "A");
    manager->start(first);
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount("/audio/r3.mp3") == 1; }));
    manager->removeDownloading({first});
    server->release("/audio/r3.mp3");
    auto again = record("r3", "Three", "A");
    manager->start(again);
    ASSERT_TRUE(pumpUntil([&] { return again->state == DBDownloadItem::kStateDownloaded; }));
    relaunch();
    auto listed = md5s(manager->downloadedEntrys());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"r-remove", "r-removeDownloaded", "r3"}));
}

TEST_F(VelmoDownloadManagerTest, ReviveLeavesAListedRowAsItIs) {
    // A listed row is never touched by a second insert: its own fields stay.
    auto pulled = record("p1", "Pulled", "Band");
    pulled->state = DBDownloadItem::kStateDownloaded;
    pulled->serverID = 77;
    pulled->time = "123";
    ASSERT_TRUE(DBDownloadItem::addDownloadItem(*pulled));
    auto local = record("p1", "Other", "Name");
    DBDownloadItem::addOrReviveDownloadItem(*local);
    auto rows = DBDownloadItem::getAllDownloaded();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->title, "Pulled");
    EXPECT_EQ(rows[0]->serverID, 77);
}

TEST_F(VelmoDownloadManagerTest, FailuresStopTheRecordWithTheirError) {
    struct Case {
        std::string what;
        std::function<void()> arrange;
        long code;
    };
    // The address points at a served file that fails as the case says.
    auto audioThat = [&](const std::string& name, std::function<void()> failure) {
        return [this, name, failure] {
            server->music().addSong("song-of-" + name, bytes(2500), name);
            server->setJsonAnswer("/zorvekData/getmp3Link.php",
                                  {{"code", 1}, {"data", {{"mp3link", server->music().audioUrl(name)}}}});
            failure();
        };
    };
    const auto partialOf = platform::FileDownloadOperation::partialPathFor(fileOf("T", "A"));
    std::vector<Case> cases{
        {"address request fails", [&] { server->fail("/zorvekData/getmp3Link.php", standin::Failure::Drop); },
         VLError::DownloadNetworkFailed},
        {"address request refused", [&] { server->fail("/zorvekData/getmp3Link.php", standin::Failure::ServerError); },
         VLError::ConnectFailed},
        {"address answer not code 1",
         [&] { server->setJsonAnswer("/zorvekData/getmp3Link.php", {{"code", 0}, {"data", {{"mp3link", "x"}}}}); },
         VLError::InvalidStreamUrl},
        {"address answer garbage",
         [&] { server->setAnswer("/zorvekData/getmp3Link.php", standin::Answer::text("{{{", "text/plain")); },
         VLError::InvalidStreamUrl},
        {"audio missing",
         [&] {
             server->setJsonAnswer("/zorvekData/getmp3Link.php",
                                   {{"code", 1}, {"data", {{"mp3link", server->url("audio/none.mp3")}}}});
         },
         VLError::DownloadBadAnswer},
        {"address not a web address",
         [&] {
             server->setJsonAnswer("/zorvekData/getmp3Link.php",
                                   {{"code", 1}, {"data", {{"mp3link", "file:///etc/passwd"}}}});
         },
         VLError::DownloadBadAnswer},
        {"audio server not reachable",
         [&] {
             server->setJsonAnswer("/zorvekData/getmp3Link.php",
                                   {{"code", 1}, {"data", {{"mp3link", "http://127.0.0.1:1/audio/x.mp3"}}}});
         },
         VLError::ConnectFailed},
        {"audio file without end (over the size limit)",
         [&] {
             server->fail("/audio/endless.mp3", standin::Failure::Endless);
             server->setJsonAnswer("/zorvekData/getmp3Link.php",
                                   {{"code", 1}, {"data", {{"mp3link", server->url("audio/endless.mp3")}}}});
         },
         VLError::DownloadTooLarge},
        {"connection lost in the middle of a piece",
         audioThat("cut.mp3", [&] { server->fail("/audio/cut.mp3", standin::Failure::Truncate); }),
         VLError::DownloadNetworkFailed},
        {"a total smaller than what arrived",
         audioThat("lying.mp3", [&] { server->fail("/audio/lying.mp3", standin::Failure::LyingTotal); }),
         VLError::DownloadBadAnswer},
        {"a full disk",
         audioThat("full.mp3",
                   [&] {
                       std::filesystem::create_directories(partialOf.parent_path());
                       std::filesystem::create_symlink("/dev/full", partialOf);
                   }),
         VLError::DiskFull},
        {"a song that cannot be written", audioThat("blocked.mp3", [&] { std::filesystem::create_directories(partialOf); }),
         VLError::DownloadNotSaved},
    };
    int n = 0;
    for (const auto& c : cases) {
        server->clearAnswer("/zorvekData/getmp3Link.php");
        server->clearFailure("/zorvekData/getmp3Link.php");
        c.arrange();
        listener->changes.clear();
        auto item = record("f" + std::to_string(n++), "T", "A");
        manager->start(item);
        // The endless song runs to the size limit through the stand-in.
        ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateStopped; },
                              testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)))
            << c.what;
        ASSERT_FALSE(listener->changes.empty()) << c.what;
        ASSERT_TRUE(listener->changes.back().has_value()) << c.what;
        EXPECT_EQ(listener->changes.back()->code, c.code) << c.what;
        EXPECT_EQ(listener->changes.back()->localizedDescription,
                  platform::Localization::shared().string(VLError::keyForCode(c.code), VLError::kTable))
            << c.what;
        EXPECT_FALSE(std::filesystem::exists(fileOf("T", "A"))) << c.what;
        std::error_code ec;
        std::filesystem::remove_all(partialOf, ec);
    }
    relaunch();
    EXPECT_EQ(manager->downloadingEntrys().size(), cases.size());
}

// A request that runs out of time reached the server or the way to it, and
// may work when tried again: it is a network failure, not a server that
// cannot be reached. The time-out runs on the manual clock.
TEST_F(VelmoDownloadManagerTest, ATransferThatTimesOutIsSaidAsANetworkFailure) {
    server->hold("/zorvekData/getmp3Link.php");
    auto item = record("late", "T", "A");
    manager->start(item);
    ASSERT_TRUE(server->waitUntilHeld("/zorvekData/getmp3Link.php"));
    advance(HttpUtils::kRequestTimeout - 1);
    pumpUntil([] { return false; }, 0.2);
    EXPECT_NE(item->state, DBDownloadItem::kStateStopped) << "not before its time";
    advance(2);
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateStopped; }));
    ASSERT_FALSE(listener->changes.empty());
    ASSERT_TRUE(listener->changes.back().has_value());
    EXPECT_EQ(listener->changes.back()->code, VLError::DownloadNetworkFailed);
    EXPECT_EQ(listener->changes.back()->localizedDescription,
              platform::Localization::shared().string(VLError::keyForCode(VLError::DownloadNetworkFailed),
                                                      VLError::kTable));
    server->release("/zorvekData/getmp3Link.php");
}

TEST_F(VelmoDownloadManagerTest, EachKindOfDownloadFailureHasItsOwnTextInBothLanguages) {
    const std::vector<long> codes{VLError::ConnectFailed,       VLError::InvalidStreamUrl, VLError::DownloadTooLarge,
                                  VLError::DiskFull,            VLError::DownloadNotSaved,
                                  VLError::DownloadNetworkFailed, VLError::DownloadBadAnswer};
    for (const char* language : {"zh-Hans", "en"}) {
        platform::Localization::shared().setLanguage(language);
        std::set<std::string> texts;
        for (long code : codes) {
            auto text = VLError::errorWithCode(code).localizedDescription;
            EXPECT_FALSE(text.empty()) << language << " " << code;
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), codes.size()) << language << ": no two kinds read alike";
    }
    platform::Localization::shared().setLanguage("");
}

TEST_F(VelmoDownloadManagerTest, PauseDuringTheTransferAndResumeContinuesFromThePartialData) {
    std::string audio = bytes(5000);
    server->music().addSong("m1", audio, "m1.mp3");
    auto item = record("m1", "T", "A");
    manager->start(item);
    ASSERT_TRUE(pumpUntil([&] { return item->job && item->job->progress() >= 20; }));
    manager->pause(item);
    EXPECT_EQ(item->state, DBDownloadItem::kStatePaused);
    settle();
    manager->pause(item);  // paused already: nothing
    size_t before = server->requestCount("/audio/m1.mp3");
    const auto paused = item->job->downloadOp();
    manager->resume(item);
    EXPECT_EQ(item->job->downloadOp(), paused) << "the paused transfer goes on; no second one is made";
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; }));
    EXPECT_EQ(platform::readFile(fileOf("T", "A")), audio);
    auto after = server->requestsTo("/audio/m1.mp3");
    ASSERT_GT(after.size(), before);
    EXPECT_NE(after[before].header("range"), "bytes=0-999");
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 1u);
}

TEST_F(VelmoDownloadManagerTest, ALateProgressReportAfterAPauseLeavesThePause) {
    server->music().addSong("m1", bytes(5000), "m1.mp3");
    auto item = record("m1", "T", "A");
    manager->start(item);
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloading; }));
    manager->pause(item);
    ASSERT_EQ(item->state, DBDownloadItem::kStatePaused);
    // A report of data that was already on its way when the pause came.
    static_cast<VelmoDownloadDelegate&>(*manager).onProgress(item);
    EXPECT_EQ(item->state, DBDownloadItem::kStatePaused);
    manager->resume(item);
    EXPECT_NE(item->state, DBDownloadItem::kStatePaused) << "still resumable";
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; }));
}

TEST_F(VelmoDownloadManagerTest, AFailedTransferKeepsItsPartialDataAndAResumeFinishesFromThere) {
    std::string audio = bytes(1500);
    server->music().addSong("m1", audio, "m1.mp3");
    const auto partial = platform::FileDownloadOperation::partialPathFor(fileOf("T", "A"));
    writeFile(partial, audio.substr(0, 700));
    server->fail("/audio/m1.mp3", standin::Failure::Drop);
    auto item = record("m1", "T", "A");
    manager->start(item);
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateStopped; }));
    EXPECT_EQ(platform::readFile(partial), audio.substr(0, 700));
    server->clearFailure("/audio/m1.mp3");
    server->clearLog();
    manager->resume(item);
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; }));
    EXPECT_EQ(platform::readFile(fileOf("T", "A")), audio);
    EXPECT_EQ(server->requestsTo("/audio/m1.mp3").at(0).header("range"), "bytes=700-1699");
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 0u) << "the address fetched before is kept";
}

TEST_F(VelmoDownloadManagerTest, RemoveDownloadingStopsEveryTransferItRemoves) {
    for (const char* md5 : {"a", "b"}) {
        server->music().addSong(md5, bytes(300), std::string(md5) + ".mp3");
        server->hold(std::string("/audio/") + md5 + ".mp3");
    }
    auto a = record("a", "a", "X");
    auto b = record("b", "b", "X");
    manager->start(a);
    manager->start(b);
    ASSERT_TRUE(pumpUntil(
        [&] { return server->requestCount("/audio/a.mp3") == 1 && server->requestCount("/audio/b.mp3") == 1; }));
    manager->removeDownloading({a, b});
    EXPECT_TRUE(a->job->isRemoved());
    EXPECT_TRUE(b->job->isRemoved());
    server->release("/audio/a.mp3");
    server->release("/audio/b.mp3");
    settle();
    for (const auto& item : {a, b}) {
        EXPECT_NE(item->state, DBDownloadItem::kStateDownloaded) << *item->md5sum;
        EXPECT_FALSE(std::filesystem::exists(fileOf(*item->title, "X"))) << *item->md5sum;
    }
    EXPECT_LE(server->requestCount("/audio/a.mp3") + server->requestCount("/audio/b.mp3"), 2u);
    EXPECT_TRUE(manager->downloadedEntrys().empty());
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 0);
}

// Writes down every report a job makes.
struct JobReports : VelmoDownloadDelegate {
    std::vector<std::string> seen;
    void onChanged(const std::optional<platform::Error>&) override { seen.push_back("changed"); }
    void onWaiting(const VelmoDownloadManager::Entry&) override { seen.push_back("waiting"); }
    void onProgress(const VelmoDownloadManager::Entry&) override { seen.push_back("progress"); }
    void onEnd(const VelmoDownloadManager::Entry&) override { seen.push_back("end"); }
    void onError(const VelmoDownloadManager::Entry&, const platform::Error&) override { seen.push_back("error"); }
    void onPause(const VelmoDownloadManager::Entry&) override { seen.push_back("pause"); }
};

TEST_F(VelmoDownloadManagerTest, ARemovedJobReportsNothingMore) {
    server->music().addSong("m1", bytes(300), "m1.mp3");
    auto reports = std::make_shared<JobReports>();
    for (bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere);
        if (fileThere) writeFile(fileOf("T", "A"), "x");
        auto item = record("m1", "T", "A");
        auto job = VelmoDownloadJob::initWithDelegate(reports, item);
        job->reqRemove();
        job->startDownload();
        settle();
        job->reqPause();
        EXPECT_TRUE(reports->seen.empty());
    }
}

TEST_F(VelmoDownloadManagerTest, AFinishedDownloadIsPushedToTheServiceForTheSignedInUser) {
    server->historySync().addUser("u42", "tok");
    VelmoDatabase::setCurrentUserIDProvider([] { return std::optional<std::string>("u42"); });
    VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{"u42", "tok"}); });
    server->music().addSong("m1", bytes(300), "m1.mp3");
    auto item = record("m1", "T", "A");
    manager->start(item);
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; }));
    EXPECT_TRUE(pumpUntil([] { return DBDownloadItem::getAllPushableDownloadedItemsWithUserID("u42").empty(); }));
    pumpUntil([] { return !VLSyncUtils::isInFlight(VLSyncUtils::Operation::PushDownload); });
    EXPECT_EQ(server->historySync().entries("u42", "download").size(), 1u);
    VLSyncUtils::setCurrentUserProvider(nullptr);
    VelmoDatabase::setCurrentUserIDProvider(nullptr);
}

// The list of downloads the service holds for a signed-in user, with the
// user's removals and new downloads on their way to it.
class DownloadListSyncTest : public VelmoDownloadManagerTest {
protected:
    static constexpr const char* kDelete = standin::HistorySyncService::kDeletePath;
    static constexpr const char* kUpdate = standin::HistorySyncService::kUpdatePath;

    void SetUp() override {
        VelmoDownloadManagerTest::SetUp();
        server->historySync().addUser("u42", "tok");
        VelmoDatabase::setCurrentUserIDProvider([] { return std::optional<std::string>("u42"); });
        VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{"u42", "tok"}); });
    }
    void TearDown() override {
        server->release(kDelete);
        waitForTheList();
        VLSyncUtils::setCurrentUserProvider(nullptr);
        VelmoDatabase::setCurrentUserIDProvider(nullptr);
        VelmoDownloadManagerTest::TearDown();
    }

    // Downloads the song to its end; the finished download goes to the service.
    VelmoDownloadManager::Entry download(const std::string& md5) {
        server->music().addSong(md5, bytes(300), md5 + ".mp3");
        auto item = record(md5, "Title " + md5, "Band");
        manager->start(item);
        EXPECT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; })) << md5;
        return item;
    }
    // Until no request of the download list is on its way.
    void waitForTheList() {
        ASSERT_TRUE(pumpUntil([] {
            return !VLSyncUtils::isInFlight(VLSyncUtils::Operation::PushDownload) &&
                   !VLSyncUtils::isInFlight(VLSyncUtils::Operation::DeleteDownload);
        }));
        settle();
    }
    std::size_t entriesOf(const std::string& md5, const std::string& uid = "u42") const {
        std::size_t n = 0;
        for (const auto& entry : server->historySync().entries(uid, "download")) n += entry.md5sum == md5;
        return n;
    }
    // Who the synchronisation and the rows see signed in; "" signs out.
    static void signInAs(const std::string& uid) {
        if (uid.empty()) {
            VLSyncUtils::setCurrentUserProvider(nullptr);
            VelmoDatabase::setCurrentUserIDProvider(nullptr);
            return;
        }
        VelmoDatabase::setCurrentUserIDProvider([uid] { return std::optional<std::string>(uid); });
        VLSyncUtils::setCurrentUserProvider([uid] { return std::optional<VLSyncUser>(VLSyncUser{uid, tokenOf(uid)}); });
    }
    static std::string tokenOf(const std::string& uid) { return uid == "u42" ? "tok" : "tok-" + uid; }
    // The user's push and removals, each to its end, as his next download or removal sends them.
    void synchronise(const std::string& uid) {
        signInAs(uid);
        VLSyncUtils::pushDownload();
        waitForTheList();
        VLSyncUtils::deleteDownload();
        waitForTheList();
    }
    static std::optional<std::string> ownerOf(const std::string& md5) {
        std::optional<std::string> owner;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, "SELECT userid FROM download WHERE md5sum = ?");
            stmt.bind(1, md5);
            if (stmt.executeStep() && !stmt.getColumn(0).isNull()) owner = stmt.getColumn(0).getString();
        });
        return owner;
    }
    // The songs one delete request named.
    std::vector<std::string> removalsSent(std::size_t request) const {
        auto sent = server->requestsTo(kDelete).at(request);
        auto data = standin::HistorySyncService::decodeUrlSafeBase64(sent.formValue("data").value_or(""));
        return nlohmann::json::parse(data.value_or("[]")).get<std::vector<std::string>>();
    }
    static int removedMark(const std::string& md5) {
        int removed = -1;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, "SELECT removed FROM download WHERE md5sum = ?");
            stmt.bind(1, md5);
            if (stmt.executeStep()) removed = stmt.getColumn(0).getInt();
        });
        return removed;
    }
};

// Removed, downloaded again and removed again while the first removal is on
// its way: the service's yes to the first removal is not the second's, which
// is sent after it.
TEST_F(DownloadListSyncTest, EachRemovalReachesTheServiceOnceAlsoWhileAnEarlierOneIsOnItsWay) {
    auto first = download("m1");
    waitForTheList();
    ASSERT_EQ(entriesOf("m1"), 1u);

    server->hold(kDelete);
    manager->remove(first);
    ASSERT_TRUE(server->waitUntilHeld(kDelete));
    auto again = download("m1");
    manager->remove(again);
    settle();
    EXPECT_EQ(server->requestCount(kDelete), 1u) << "one removal at a time";

    server->release(kDelete);
    waitForTheList();
    ASSERT_EQ(server->requestCount(kDelete), 2u) << "the second removal is sent after the first";
    EXPECT_EQ(removalsSent(0), std::vector<std::string>{"m1"});
    EXPECT_EQ(removalsSent(1), std::vector<std::string>{"m1"});
    EXPECT_EQ(entriesOf("m1"), 0u);
    EXPECT_EQ(removedMark("m1"), 2) << "confirmed once the second removal was answered";
    EXPECT_TRUE(DBDownloadItem::getAllRemovableDownloadedItemsWithUserID("u42").empty());

    // Downloaded once more, it is one entry again.
    download("m1");
    waitForTheList();
    EXPECT_EQ(entriesOf("m1"), 1u);
    EXPECT_EQ(server->requestCount(kDelete), 2u);
}

// Removed, and downloaded again before that removal was ever sent (the list
// was busy with another song's removal): the old entry is removed before the
// new download is pushed, so the service lists the song once.
TEST_F(DownloadListSyncTest, ASongDownloadedAgainBeforeItsRemovalWasSentIsOneEntry) {
    auto other = download("m0");
    auto song = download("m1");
    waitForTheList();
    ASSERT_EQ(entriesOf("m1"), 1u);

    server->hold(kDelete);
    manager->remove(other);
    ASSERT_TRUE(server->waitUntilHeld(kDelete));
    manager->remove(song);
    download("m1");
    settle();
    EXPECT_EQ(server->requestCount(kDelete), 1u);

    server->release(kDelete);
    waitForTheList();
    ASSERT_EQ(server->requestCount(kDelete), 2u);
    EXPECT_EQ(removalsSent(0), std::vector<std::string>{"m0"});
    EXPECT_EQ(removalsSent(1), std::vector<std::string>{"m1"});
    EXPECT_EQ(entriesOf("m0"), 0u);
    EXPECT_EQ(entriesOf("m1"), 1u) << "the song is listed once";
    EXPECT_EQ(removedMark("m1"), 0);
    EXPECT_EQ(DBDownloadItem::getDownloadCount(), 1);
    auto listed = DBDownloadItem::getAllDownloaded();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->serverID, -1) << "pushed";

    // After a restart, nothing more is owed or pushed.
    relaunch();
    VLSyncUtils::pushDownload();
    VLSyncUtils::deleteDownload();
    waitForTheList();
    EXPECT_EQ(server->requestCount(kDelete), 2u);
    EXPECT_EQ(entriesOf("m1"), 1u);
}

// User u42 removes a song while the service cannot be reached; the song is
// then downloaded again by u77, or signed out and then adopted by the next
// sign-in. The row is the downloader's (or the adopter's): u42's removal
// still reaches u42's list, once, and the song is never pushed back to him.
TEST_F(DownloadListSyncTest, ASongDownloadedAgainBelongsToItsNewOwnerAndTheOldRemovalStillReachesTheFirst) {
    server->historySync().addUser("u77", tokenOf("u77"));
    struct Case {
        std::string what;
        std::string md5;
        std::string downloader;  // "" downloads signed out
        std::string adopter;     // who signs in next when signed out
        std::size_t first, second;
    };
    const std::vector<Case> cases{
        {"another account downloads it", "m1", "u77", "", 0, 1},
        {"downloaded signed out, another account signs in", "m2", "", "u77", 0, 1},
        {"downloaded signed out, the same account signs in", "m3", "", "u42", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signInAs("u42");
        auto song = download(c.md5);
        waitForTheList();
        ASSERT_EQ(entriesOf(c.md5, "u42"), 1u);
        server->fail(kDelete, standin::Failure::ServerError, 1);
        manager->remove(song);
        waitForTheList();
        ASSERT_EQ(entriesOf(c.md5, "u42"), 1u) << "the removal was not heard";

        signInAs(c.downloader);
        download(c.md5);
        waitForTheList();
        if (c.downloader.empty()) {
            EXPECT_EQ(ownerOf(c.md5), std::nullopt) << "downloaded signed out, the row waits for a sign-in";
            signInAs(c.adopter);
            VelmoDatabase::updateUserID(c.adopter);
        }
        const std::string owner = c.downloader.empty() ? c.adopter : c.downloader;
        EXPECT_EQ(ownerOf(c.md5), owner);

        const auto removalsBefore = server->requestCount(kDelete);
        synchronise("u77");
        synchronise("u42");
        EXPECT_EQ(entriesOf(c.md5, "u42"), c.first);
        EXPECT_EQ(entriesOf(c.md5, "u77"), c.second);
        EXPECT_EQ(server->requestCount(kDelete), removalsBefore + 1) << "the old removal is sent once";

        // Nothing changes after a restart, whoever synchronises.
        VelmoDatabase::closeForRelaunch();
        relaunch();
        EXPECT_TRUE(manager->entryFor(c.md5)) << "listed after the restart";
        synchronise("u42");
        synchronise("u77");
        EXPECT_EQ(entriesOf(c.md5, "u42"), c.first);
        EXPECT_EQ(entriesOf(c.md5, "u77"), c.second);
        EXPECT_EQ(server->requestCount(kDelete), removalsBefore + 1);
        EXPECT_EQ(ownerOf(c.md5), owner);
    }
}

// u42 removes a song while the service does not hear it, and u77 downloads
// it on this computer. u42 never removes another song here: his next
// download sends the removal he still owes before it, once.
TEST_F(DownloadListSyncTest, ARemovalKeptForAnotherAccountsSongGoesOutWithTheOwnersNextDownload) {
    server->historySync().addUser("u77", tokenOf("u77"));
    auto song = download("m1");
    waitForTheList();
    ASSERT_EQ(entriesOf("m1", "u42"), 1u);
    server->fail(kDelete, standin::Failure::ServerError, 1);
    manager->remove(song);
    waitForTheList();
    ASSERT_EQ(server->requestCount(kDelete), 1u);

    signInAs("u77");
    download("m1");
    waitForTheList();
    ASSERT_EQ(ownerOf("m1"), "u77");
    ASSERT_EQ(entriesOf("m1", "u77"), 1u);

    signInAs("u42");
    download("m5");
    waitForTheList();
    ASSERT_EQ(server->requestCount(kDelete), 2u) << "the owed removal goes with the next push";
    EXPECT_EQ(removalsSent(1), std::vector<std::string>{"m1"});
    EXPECT_EQ(entriesOf("m1", "u42"), 0u);
    EXPECT_EQ(entriesOf("m5", "u42"), 1u);
    EXPECT_EQ(entriesOf("m1", "u77"), 1u) << "u77's own entry stays";

    // Released by its confirmation: the next downloads send it no more.
    download("m6");
    waitForTheList();
    EXPECT_EQ(server->requestCount(kDelete), 2u);
    EXPECT_EQ(entriesOf("m6", "u42"), 1u);
}

TEST_F(VelmoDownloadManagerTest, PausingWhileTheAddressIsFetchedContinuesThatRequestOnResume) {
    server->music().addSong("m1", bytes(100), "m1.mp3");
    server->hold("/zorvekData/getmp3Link.php");
    auto item = record("m1", "T", "A");
    manager->start(item);
    ASSERT_TRUE(server->waitUntilHeld("/zorvekData/getmp3Link.php"));
    manager->pause(item);
    server->release("/zorvekData/getmp3Link.php");
    settle();
    EXPECT_EQ(item->state, DBDownloadItem::kStatePaused);
    EXPECT_EQ(server->requestCount("/audio/m1.mp3"), 0u);
    manager->resume(item);
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; }));
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 1u);
}

TEST_F(VelmoDownloadManagerTest, UnfinishedDownloadsComeBackPausedAfterARelaunch) {
    server->music().addSong("m1", bytes(100), "m1.mp3");
    server->hold("/audio/m1.mp3");
    auto item = record("m1", "T", "A");
    manager->start(item);
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount("/audio/m1.mp3") == 1; }));
    relaunch();
    server->release("/audio/m1.mp3");
    ASSERT_EQ(manager->downloadingEntrys().size(), 1u);
    EXPECT_EQ(manager->downloadingEntrys()[0]->state, DBDownloadItem::kStatePaused);
    EXPECT_FALSE(manager->downloadingEntrys()[0]->job);
}

TEST_F(VelmoDownloadManagerTest, RemovingADownloadingRecordStopsItAndMarksItsRow) {
    server->music().addSong("m1", bytes(5000), "m1.mp3");
    auto item = record("m1", "T", "A");
    manager->start(item);
    ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloading; }));
    auto job = item->job;
    manager->remove(item);
    EXPECT_TRUE(job->isRemoved());
    EXPECT_EQ(item->state, DBDownloadItem::kStateStopped);
    EXPECT_TRUE(manager->allEntrys().empty());
    EXPECT_EQ(posted, std::vector<std::string>{"kLocalChangedNotify"});
    size_t told = listener->changes.size() + listener->progress.size();
    settle();
    EXPECT_EQ(listener->changes.size() + listener->progress.size(), told);
    EXPECT_FALSE(std::filesystem::exists(fileOf("T", "A")));
    relaunch();
    EXPECT_TRUE(manager->allEntrys().empty());
}

TEST_F(VelmoDownloadManagerTest, RemovingFinishedDownloadsDeletesFilesAndLocalRowsAndTellsOnce) {
    writeFile(fileOf("One", "A"), "1");
    writeFile(fileOf("Two", "A"), "2");
    manager->start(record("m1", "One", "A"));
    manager->start(record("m2", "Two", "A"));
    EXPECT_EQ(md5s(manager->downloadedEntrys()), (std::vector<std::string>{"m2", "m1"}));
    posted.clear();
    listener->changes.clear();
    manager->removeDownloaded(manager->downloadedEntrys());
    EXPECT_TRUE(manager->downloadedEntrys().empty());
    // The rows, the local rows and then the files go once the database's
    // queue has kept the removal.
    ASSERT_TRUE(pumpUntil([&] { return !std::filesystem::exists(fileOf("One", "A")); }));
    EXPECT_EQ(listener->changes.size(), 1u);
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(std::filesystem::exists(fileOf("Two", "A")));
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 0);
}

// The store refuses the download records (a full disk, a read-only or locked
// file; here triggers): each refused change reaches the listeners once as an
// error with the not-kept text, and a refused removal keeps its entry and file.
TEST_F(VelmoDownloadManagerTest, RefusedRecordsAreToldOnceAndRefusedRemovalsKeepTheirSongs) {
    const std::string notKept = platform::Localization::shared().string(NotKeptAlert::kChangeKey);
    auto told = [&] {
        return std::count_if(listener->changes.begin(), listener->changes.end(),
                             [&](const auto& c) { return c && c->localizedDescription == notKept; });
    };
    auto refuse = [](const std::string& when) {
        ASSERT_TRUE(testsupport::allowChanges(*VelmoDatabase::queue(), "download"));
        ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), when, "download"));
    };
    writeFile(fileOf("One", "A"), "1");
    writeFile(fileOf("Two", "A"), "2");
    manager->start(record("m1", "One", "A"));
    server->music().addSong("m3", bytes(50000), "m3.mp3");
    auto unfinished = record("m3", "Three", "A");
    manager->start(unfinished);
    refuse("BEFORE INSERT");
    testing::internal::CaptureStderr();
    manager->start(record("m2", "Two", "A"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("disk is full"), std::string::npos);
    EXPECT_EQ(told(), 1) << "the song is there but its record was refused";

    refuse("BEFORE UPDATE");
    listener->changes.clear();
    const auto localRows = VelmoDatabase::getLocalCount();
    manager->removeDownloaded({manager->entryFor(std::string("m1"))});
    // Gone from the list at once; back once the store refused.
    ASSERT_TRUE(pumpUntil([&] { return told() == 1; }));
    EXPECT_EQ(listener->changes.size(), 2u) << "said once";
    EXPECT_TRUE(manager->entryFor(std::string("m1")));
    EXPECT_TRUE(std::filesystem::exists(fileOf("One", "A")));
    EXPECT_EQ(VelmoDatabase::getLocalCount(), localRows);
    manager->remove(manager->entryFor(std::string("m1")));
    EXPECT_EQ(told(), 2);
    EXPECT_TRUE(std::filesystem::exists(fileOf("One", "A")));
    manager->removeDownloading({unfinished});
    ASSERT_TRUE(pumpUntil([&] { return told() == 3; }));
    EXPECT_EQ(md5s(manager->downloadingEntrys()), std::vector<std::string>{"m3"});

    relaunch();
    EXPECT_TRUE(manager->entryFor(std::string("m1")));
    EXPECT_TRUE(manager->entryFor(std::string("m3")));
}

TEST_F(VelmoDownloadManagerTest, ReDownloadOfAFinishedSongWhoseFileIsGone) {
    std::string audio = bytes(300);
    server->music().addSong("m1", audio, "m1.mp3");
    auto pulled = record("m1", "T", "A");
    pulled->state = DBDownloadItem::kStateDownloaded;
    manager->addSyncDownloaded(pulled);
    EXPECT_EQ(md5s(manager->downloadedEntrys()), std::vector<std::string>{"m1"});
    EXPECT_FALSE(pulled->isLocalFileExist());
    manager->reDownload(std::string("m1"), std::string("T"), std::string("A"));
    EXPECT_TRUE(manager->downloadedEntrys().empty());
    EXPECT_EQ(md5s(manager->downloadingEntrys()), std::vector<std::string>{"m1"});
    ASSERT_TRUE(pumpUntil([&] { return pulled->state == DBDownloadItem::kStateDownloaded; }));
    EXPECT_EQ(platform::readFile(fileOf("T", "A")), audio);
}

TEST_F(VelmoDownloadManagerTest, ResumeAllAndPauseAllWalkTheUnfinishedList) {
    for (const char* md5 : {"a", "b"}) {
        server->music().addSong(md5, bytes(100), std::string(md5) + ".mp3");
        server->hold(std::string("/audio/") + md5 + ".mp3");
        manager->start(record(md5, md5, "X"));
    }
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount("/audio/a.mp3") + server->requestCount("/audio/b.mp3") == 2; }));
    manager->pauseAll();
    for (auto& item : manager->downloadingEntrys()) EXPECT_EQ(item->state, DBDownloadItem::kStatePaused);
    server->release("/audio/a.mp3");
    server->release("/audio/b.mp3");
    manager->resumeAll();
    bool done = pumpUntil([&] { return manager->downloadedEntrys().size() == 2; });
    for (auto& item : manager->downloadingEntrys()) ADD_FAILURE() << *item->md5sum << " state " << item->state;
    ASSERT_TRUE(done);
}

TEST_F(VelmoDownloadManagerTest, SongsPulledFromTheServiceJoinTheFinishedList) {
    server->historySync().addUser("u42", "tok");
    server->historySync().setSongInfo("p1", "Pulled", "Band");
    server->historySync().addEntry("u42", "download", "p1", "1");
    VelmoDatabase::setCurrentUserIDProvider([] { return std::optional<std::string>("u42"); });
    VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{"u42", "tok"}); });
    listener->changes.clear();
    VLSyncUtils::pullDownload();
    ASSERT_TRUE(pumpUntil([&] { return manager->downloadedEntrys().size() == 1; }));
    EXPECT_EQ(manager->downloadedEntrys()[0]->md5sum, "p1");
    EXPECT_EQ(listener->changes.size(), 1u);
    // A song the manager holds already is not added twice.
    manager->addSyncDownloaded(record("p1", "Pulled", "Band"));
    EXPECT_EQ(manager->downloadedEntrys().size(), 1u);
    pumpUntil([] { return !VLSyncUtils::isInFlight(VLSyncUtils::Operation::PushDownload); });
    VLSyncUtils::setCurrentUserProvider(nullptr);
    VelmoDatabase::setCurrentUserIDProvider(nullptr);
}

TEST_F(VelmoDownloadManagerTest, ListenersAreToldInOrderAndCanLeave) {
    auto second = std::make_shared<Listener>();
    manager->addDelegate(second);
    manager->addDelegate(second);
    writeFile(fileOf("T", "A"), "x");
    manager->start(record("m1", "T", "A"));
    EXPECT_EQ(listener->changes.size(), 1u);
    EXPECT_EQ(second->changes.size(), 2u);
    manager->removeDelegate(second);
    EXPECT_EQ(manager->delegateCount(), 1u);
}

}  // namespace
