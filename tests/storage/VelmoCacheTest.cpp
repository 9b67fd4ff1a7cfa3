#include "storage/VelmoCache.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/FlushOnExit.h"
#include "platform/foundation/Settings.h"
#include "support/PlatformTest.h"
#include "support/StoredFileStandIns.h"

namespace fs = std::filesystem;

class VelmoCacheTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        directory = dataRoot / "cache";
        cache = VelmoCache::create(directory);
    }
    void TearDown() override {
        close();
        PlatformTest::TearDown();
    }
    // Lets the instance go and waits until it has: a save the clock already
    // triggered may still be running on its queue and holds it until done.
    void close() {
        if (!cache) return;
        cache->waitUntilIdle();
        std::weak_ptr<VelmoCache> gone = cache;
        cache.reset();
        ASSERT_TRUE(pumpUntil([&] { return gone.expired(); }));
    }
    // A restart: the old instance goes (saving a pending index) and a new one opens the folder.
    void restart() {
        close();
        cache = VelmoCache::create(directory);
    }
    nlohmann::json indexOnDisk() const { return indexOnDisk(directory); }
    static nlohmann::json indexOnDisk(const fs::path& folder) {
        auto text = platform::readFile(folder / VelmoCache::kIndexFileName);
        return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    }
    fs::path directory;
    std::shared_ptr<VelmoCache> cache;
};

TEST_F(VelmoCacheTest, StoresAndReadsTextUnderItsKey) {
    const std::string lyric = "[00:01.00]\xe7\xac\xac\xe4\xb8\x80\xe5\x8f\xa5\n[00:05.00]second line";
    cache->setString(lyric, "0f3a9c8e2b1d4f6a");
    cache->waitUntilIdle();
    EXPECT_TRUE(cache->hasCacheForKey("0f3a9c8e2b1d4f6a"));
    EXPECT_EQ(cache->stringForKey("0f3a9c8e2b1d4f6a"), lyric);
    EXPECT_EQ(platform::readFile(directory / "0f3a9c8e2b1d4f6a"), lyric);
    EXPECT_DOUBLE_EQ(*cache->dateForKey("0f3a9c8e2b1d4f6a"), clock->secondsSince1970() + 2'592'000);

    EXPECT_FALSE(cache->hasCacheForKey("never-stored"));
    EXPECT_FALSE(cache->stringForKey("never-stored"));
    EXPECT_FALSE(cache->dateForKey("never-stored"));
}

TEST_F(VelmoCacheTest, StoringAgainReplacesTheEntryAndMovesItsExpiry) {
    cache->setString("first", "k", 100);
    advance(10);
    for (int i = 0; i < 20; ++i) cache->setString("version " + std::to_string(i), "k", 200);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->stringForKey("k"), "version 19");
    EXPECT_DOUBLE_EQ(*cache->dateForKey("k"), clock->secondsSince1970() + 200);
}

TEST_F(VelmoCacheTest, ATimeoutOfZeroOrLessLeavesNoEntry) {
    for (double timeout : {0.0, -5.0}) {
        cache->setString("kept", "k", 100);
        cache->setString("text", "k", timeout);
        cache->waitUntilIdle();
        EXPECT_FALSE(cache->dateForKey("k")) << timeout;
        EXPECT_FALSE(cache->hasCacheForKey("k")) << timeout;
        EXPECT_FALSE(cache->stringForKey("k")) << timeout;
    }
}

TEST_F(VelmoCacheTest, AnExpiredEntryIsHiddenAtOnceAndDeletedAtTheNextStart) {
    cache->setString("short", "short-lived", 10);
    cache->setString("long", "long-lived", 1000);
    cache->waitUntilIdle();
    advance(9.9);
    EXPECT_TRUE(cache->hasCacheForKey("short-lived"));
    advance(0.1);  // expiry must lie strictly in the future
    EXPECT_FALSE(cache->hasCacheForKey("short-lived"));
    EXPECT_FALSE(cache->dataForKey("short-lived"));
    EXPECT_TRUE(fs::exists(directory / "short-lived"));

    restart();
    EXPECT_FALSE(fs::exists(directory / "short-lived"));
    EXPECT_FALSE(cache->dateForKey("short-lived"));
    EXPECT_EQ(cache->stringForKey("long-lived"), "long");
}

TEST_F(VelmoCacheTest, TheIndexNameIsReserved) {
    cache->setString("{\"evil\": 1}", VelmoCache::kIndexFileName, 100);
    cache->setCacheTimeoutInterval(100, VelmoCache::kIndexFileName);
    cache->waitUntilIdle();
    advance(1);
    cache->waitUntilIdle();
    EXPECT_FALSE(fs::exists(directory / VelmoCache::kIndexFileName));
    EXPECT_FALSE(cache->hasCacheForKey(VelmoCache::kIndexFileName));
    EXPECT_EQ(cache->indexSaveCount(), 0u);
}

TEST_F(VelmoCacheTest, ChangesWithinHalfASecondAreSavedInOneIndexWrite) {
    for (int i = 0; i < 10; ++i) {
        cache->setString("lyric", "song" + std::to_string(i));
        advance(0.04);
        cache->waitUntilIdle();
    }
    EXPECT_EQ(cache->indexSaveCount(), 0u);
    EXPECT_FALSE(fs::exists(directory / VelmoCache::kIndexFileName));
    advance(0.2);  // 0.5 s after the first change
    ASSERT_TRUE(pumpUntil([&] { return cache->indexSaveCount() == 1; }));
    cache->waitUntilIdle();
    EXPECT_EQ(indexOnDisk().size(), 10u);
    advance(5);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->indexSaveCount(), 1u);

    cache->setString("lyric", "song10");  // a later change schedules its own save
    cache->waitUntilIdle();
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return cache->indexSaveCount() == 2; }));
    cache->waitUntilIdle();
    EXPECT_EQ(indexOnDisk().size(), 11u);
}

TEST_F(VelmoCacheTest, TheProcessEndSavesAnIndexChangeStillWaitingForItsDelay) {
    cache->setString("lyric", "m1");
    cache->waitUntilIdle();
    ASSERT_FALSE(indexOnDisk().contains("m1")) << "the save waits for its delay";
    platform::FlushOnExit::runAll();  // what ending the process does
    EXPECT_TRUE(indexOnDisk().contains("m1"));
    // Nothing is left for the delayed save to write.
    const auto saves = cache->indexSaveCount();
    advance(VelmoCache::kSaveDelay + 0.1);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->indexSaveCount(), saves);
}

TEST_F(VelmoCacheTest, KeysUpTo255BytesAreWrittenAndSurviveARestart) {
    for (size_t length : {234u, 235u, 245u, 255u}) {
        const std::string key(length, 'q');
        cache->setString("text " + std::to_string(length), key);
    }
    cache->waitUntilIdle();
    restart();
    for (size_t length : {234u, 235u, 245u, 255u}) {
        EXPECT_EQ(cache->stringForKey(std::string(length, 'q')), "text " + std::to_string(length)) << length;
    }
}

// Once a wait for the cache returns, no worker holds it: the caller's
// reference is the last, and letting it go saves the pending index at once,
// on the caller's thread. A worker that let go later would save it there
// instead, possibly over a new instance that had just opened the folder.
TEST_F(VelmoCacheTest, AfterAWaitTheCallersReferenceIsTheLastAndEndsTheCache) {
    cache.reset();
    for (int round = 0; round < 300; ++round) {
        const auto folder = directory / std::to_string(round);
        auto instance = VelmoCache::create(folder);
        for (const char* key : {"a", "b", "c", "d"}) instance->setString("text", key);
        instance->waitUntilIdle();
        instance.reset();
        ASSERT_EQ(indexOnDisk(folder).size(), 4u) << "round " << round;
    }
}

TEST_F(VelmoCacheTest, EntriesSurviveARestart) {
    cache->setString("words", "a", 1000);
    cache->waitUntilIdle();
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return cache->indexSaveCount() == 1; }));
    restart();
    EXPECT_EQ(cache->stringForKey("a"), "words");
}

TEST_F(VelmoCacheTest, AnInterruptedWriteLosesNothingAlreadyStored) {
    cache->setString("old words", "a", 1000);
    cache->waitUntilIdle();
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return cache->indexSaveCount() == 1; }));
    cache->waitUntilIdle();
    const auto index = platform::readFile(directory / VelmoCache::kIndexFileName);
    close();
    // A crash in the middle of rewriting the entry and the index leaves only
    // their temporary files half-written; the real files are untouched.
    ASSERT_TRUE(platform::writeFileAtomically(directory / "a.tmp-0123456789abcdef", "new wo"));
    ASSERT_TRUE(platform::writeFileAtomically(directory / "VelmoCache.plist.tmp-00000000000000ff", "{\"a\": 12"));

    cache = VelmoCache::create(directory);
    EXPECT_EQ(cache->stringForKey("a"), "old words");
    EXPECT_EQ(platform::readFile(directory / VelmoCache::kIndexFileName), index);
    EXPECT_FALSE(fs::exists(directory / "a.tmp-0123456789abcdef"));
    EXPECT_FALSE(fs::exists(directory / "VelmoCache.plist.tmp-00000000000000ff"));
}

TEST_F(VelmoCacheTest, ADamagedIndexStartsEmpty) {
    for (std::string damaged : {"{\"a\": 17000", "not json", "[1,2]", ""}) {
        close();
        ASSERT_TRUE(platform::writeFileAtomically(directory / "a", "text"));
        ASSERT_TRUE(platform::writeFileAtomically(directory / VelmoCache::kIndexFileName, damaged));
        cache = VelmoCache::create(directory);
        EXPECT_FALSE(cache->hasCacheForKey("a")) << damaged;
        cache->setString("fresh", "b");
        cache->waitUntilIdle();
        EXPECT_EQ(cache->stringForKey("b"), "fresh") << damaged;
    }
}

TEST_F(VelmoCacheTest, StartDropsKeysWithoutADateAndTheirFiles) {
    close();
    ASSERT_TRUE(platform::writeFileAtomically(directory / "dated", "kept"));
    ASSERT_TRUE(platform::writeFileAtomically(directory / "undated", "dropped"));
    nlohmann::json index = {{"dated", clock->secondsSince1970() + 60}, {"undated", "yesterday"}};
    ASSERT_TRUE(platform::writeFileAtomically(directory / VelmoCache::kIndexFileName, index.dump()));
    cache = VelmoCache::create(directory);
    EXPECT_EQ(cache->stringForKey("dated"), "kept");
    EXPECT_FALSE(cache->dateForKey("undated"));
    EXPECT_FALSE(fs::exists(directory / "undated"));
}

TEST_F(VelmoCacheTest, EntryFilesTheIndexNeverNamedAreDeletedAtTheNextStart) {
    cache->setString("kept words", "kept", 1000);
    cache->waitUntilIdle();
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return cache->indexSaveCount() == 1; }));
    cache->waitUntilIdle();
    close();
    // A process ended before its index named the entries it had written.
    ASSERT_TRUE(platform::writeFileAtomically(directory / "orphan", "never listed"));
    ASSERT_TRUE(platform::writeFileAtomically(directory / "%2Forphan", "never listed either"));
    fs::create_directories(directory / "folder");
    cache = VelmoCache::create(directory);
    EXPECT_FALSE(fs::exists(directory / "orphan"));
    EXPECT_FALSE(fs::exists(directory / "%2Forphan"));
    EXPECT_EQ(cache->stringForKey("kept"), "kept words");
    EXPECT_TRUE(fs::exists(directory / VelmoCache::kIndexFileName));
    EXPECT_TRUE(fs::exists(directory / "folder")) << "only entry files are the cache's to delete";
}

TEST_F(VelmoCacheTest, KeysFromServiceTextStayInsideTheDirectory) {
    for (std::string key : {"../outside", "../../escape", "AC/DC - Back In Black", "..", "/etc/passwd"}) {
        cache->setString("lyric of " + key, key);
        cache->waitUntilIdle();
        EXPECT_EQ(cache->stringForKey(key), "lyric of " + key) << key;
    }
    EXPECT_FALSE(fs::exists(directory.parent_path() / "outside"));
    EXPECT_FALSE(fs::exists(dataRoot / "escape"));
    for (const auto& entry : fs::directory_iterator(directory)) EXPECT_EQ(entry.path().parent_path(), directory);

    cache->setString("nothing", "");
    cache->setString("nothing", std::string(300, 'x'));
    cache->waitUntilIdle();
    EXPECT_FALSE(cache->hasCacheForKey(""));
    EXPECT_FALSE(cache->hasCacheForKey(std::string(300, 'x')));
}

TEST_F(VelmoCacheTest, AMissingEntryFileIsAMiss) {
    cache->setString("text", "k");
    cache->waitUntilIdle();
    fs::remove(directory / "k");
    EXPECT_TRUE(cache->dateForKey("k"));
    EXPECT_FALSE(cache->hasCacheForKey("k"));
    EXPECT_FALSE(cache->stringForKey("k"));
}

TEST_F(VelmoCacheTest, TheGlobalCacheLivesUnderTheBundleIdentifierInTheCaches) {
    platform::Settings::shared().set("app.bundle_identifier", "com.example.Player");
    auto caches = platform::Directories::standard().caches();
    EXPECT_EQ(VelmoCache::defaultDirectory(), caches / "com.example.Player" / "VelmoCache");
    platform::Settings::shared().set("app.bundle_identifier", "../../x");
    EXPECT_EQ(VelmoCache::defaultDirectory().parent_path().parent_path(), caches);
}

TEST_F(VelmoCacheTest, StartRemovesThePreviousGenerationsFolder) {
    const fs::path previous = dataRoot / "old" / "VelmoCache";
    ASSERT_TRUE(platform::writeFileAtomically(previous / "stale", "x"));
    cache->setString("mine", "k");
    restart();
    auto other = VelmoCache::create(directory, previous);
    EXPECT_FALSE(fs::exists(previous));
    // A previous folder that is the cache's own is left alone.
    auto same = VelmoCache::create(directory, directory);
    EXPECT_TRUE(fs::exists(directory / "k"));
}

// An index of 500 MB (sparse) cost 414 MB at start, and a FIFO in its place
// or an entry's would wait for ever. Neither is read: each goes aside,
// said, and the cache goes on with what it can keep (without its index, no
// entry: their dates are unknown).
TEST_F(VelmoCacheTest, AnIndexOrEntryNotAsThisCacheWritesItIsSetAsideUnread) {
    const fs::path index = directory / VelmoCache::kIndexFileName;
    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        cache->setString("words", "kept", 1000);
        cache->flush();
        close();
        ASSERT_TRUE(testsupport::placeStandIn(index, kind));
        testing::internal::CaptureStderr();
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(index, [&] { cache = VelmoCache::create(directory); }));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(testsupport::standInGone(index, kind)) << "the index is where it was";
        auto aside = testsupport::setAsideBeside(index);
        EXPECT_EQ(aside.size(), 1u);
        EXPECT_NE(log.find("lyric cache index"), std::string::npos) << log;
        EXPECT_FALSE(cache->hasCacheForKey("kept"));

        // An entry in the stand-in's place, under a key the index lists.
        cache->setString("words", "entry", 1000);
        cache->waitUntilIdle();
        const fs::path entry = directory / "entry";
        ASSERT_TRUE(testsupport::placeStandIn(entry, kind));
        testing::internal::CaptureStderr();
        std::optional<std::string> found = "not asked";
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(entry, [&] { found = cache->stringForKey("entry"); }));
        log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, std::nullopt);
        EXPECT_TRUE(testsupport::standInGone(entry, kind)) << "the entry is where it was";
        EXPECT_NE(log.find("lyric cache entry"), std::string::npos) << log;
        for (const auto& file : aside) fs::remove(file);
        for (const auto& file : testsupport::setAsideBeside(entry)) fs::remove(file);
        cache->setCacheTimeoutInterval(0, "entry");
    }
    EXPECT_TRUE(testsupport::nothingOutsideTouched()) << "only the names inside the data root are set aside";
}

// An index and an entry linked in from elsewhere are read through their
// links and written back through them; the links stay.
TEST_F(VelmoCacheTest, AnIndexOrEntryThatIsALinkToARegularFileIsFollowed) {
    cache->setString("words", "kept", 1000);
    cache->flush();
    close();
    const fs::path index = directory / VelmoCache::kIndexFileName;
    const auto indexTarget = testsupport::linkToOutside(index);
    const auto entryTarget = testsupport::linkToOutside(directory / "kept");
    ASSERT_FALSE(indexTarget.empty());
    ASSERT_FALSE(entryTarget.empty());
    cache = VelmoCache::create(directory);
    EXPECT_EQ(cache->stringForKey("kept"), "words");
    cache->setString("more", "other", 1000);
    cache->flush();
    EXPECT_TRUE(fs::is_symlink(index));
    EXPECT_NE(platform::readFile(indexTarget)->find("other"), std::string::npos) << "the index was not written through";
    EXPECT_TRUE(testsupport::setAsideBeside(index).empty());
    EXPECT_TRUE(testsupport::setAsideBeside(directory / "kept").empty());
}

// The index is read within its bound because the cache never writes past
// it: it lists at most kMaxEntries keys (the one that expires first goes,
// with its file), and an entry longer than an answer is not stored.
TEST_F(VelmoCacheTest, TheIndexListsNoMoreThanItsBoundAndEntriesStayWithinTheirs) {
    cache->setString("t", "k0", 1000);
    cache->waitUntilIdle();
    ASSERT_TRUE(fs::exists(directory / "k0"));
    // Index entries alone (no file each, so no disk write each) for the rest.
    for (std::size_t i = 1; i <= VelmoCache::kMaxEntries; ++i)
        cache->setCacheTimeoutInterval(1000 + double(i), "k" + std::to_string(i));
    cache->setString(std::string(VelmoCache::kMaxEntryBytes + 1, 'x'), "long");
    cache->flush();
    EXPECT_FALSE(cache->dateForKey("k0")) << "the key that expires first stays past the bound";
    EXPECT_FALSE(fs::exists(directory / "k0"));
    EXPECT_TRUE(cache->dateForKey("k1"));
    EXPECT_TRUE(cache->dateForKey("k" + std::to_string(VelmoCache::kMaxEntries)));
    EXPECT_FALSE(cache->hasCacheForKey("long"));
    EXPECT_EQ(indexOnDisk().size(), VelmoCache::kMaxEntries);
    EXPECT_LE(fs::file_size(directory / VelmoCache::kIndexFileName), VelmoCache::kMaxIndexBytes);
}
