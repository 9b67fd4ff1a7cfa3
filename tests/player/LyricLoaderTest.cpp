/*
 * Drives LyricLoader against the lyrics endpoint of a StandinServer and a VelmoCache kept under
 * the test's data root, recording each delegate callback. Each test starts a load, turns the main
 * loop until the delegate reports, then checks what was reported, what the server was asked and
 * what the cache holds. Holding the request or the reading worker lets a test cancel mid-load and
 * show that late answers are dropped. Cache writes finish on their own, so tests wait for the
 * cache to go idle before reading it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/VLError.h"
#include "platform/dispatch/DispatchQueue.h"
#include "player/LyricLoader.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"

namespace {

// Keeps successes and failures in arrival order; reports() is their sum and serves as the usual
// condition to pump for.
class RecordingLyricDelegate : public LyricLoaderDelegate {
public:
    std::vector<std::shared_ptr<LyricItem>> completed;
    std::vector<platform::Error> failed;
    void onLyricLoadCompleted(const std::shared_ptr<LyricItem>& item) override { completed.push_back(item); }
    void onLyricLoadFailed(const platform::Error& error) override { failed.push_back(error); }
    size_t reports() const { return completed.size() + failed.size(); }
};

class LyricLoaderTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(server.baseUrl());
        cache = VelmoCache::create(dataRoot / "lyric-cache");
        loader = LyricLoader::create();
        loader->setCache(cache);
        loader->setDelegate(delegate);
    }
    void TearDown() override {
        // Cache writes run off the test thread; waiting lets any that are pending finish before
        // the base teardown runs.
        cache->waitUntilIdle();
        AppTest::TearDown();
    }
    // Lets late answers arrive and be handled, in real time.
    void settle() {
        // Twenty loop turns with 5 ms sleeps give roughly 100 ms for late answers, used where the
        // test expects no report and so has no condition to pump for.
        for (int i = 0; i < 20; ++i) {
            loop().runOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    standin::StandinServer server;
    std::shared_ptr<VelmoCache> cache;
    std::shared_ptr<LyricLoader> loader;
    std::shared_ptr<RecordingLyricDelegate> delegate = std::make_shared<RecordingLyricDelegate>();
};

TEST_F(LyricLoaderTest, LoadsParsesAndCachesTheLyric) {
    server.music().setLyrics("m1", "[ti:Song]\n[00:01.00]a\n[00:02.00]b");
    loader->loadLyric("m1");
    // The service's answer is handled on the main loop, so the loop must be pumped for the
    // delegate to hear of it.
    ASSERT_TRUE(pumpUntil([&] { return delegate->reports() > 0; }));
    ASSERT_EQ(delegate->completed.size(), 1u);
    EXPECT_EQ(delegate->completed[0]->totalLine, 2);
    // The key given to loadLyric travels as the md5 query value of the request.
    EXPECT_EQ(server.requestsTo("/zorvekData/getlyrics.php").at(0).queryValue("md5"), "m1");
    EXPECT_FALSE(loader->isExcuting());
    // The raw answer text, not the parsed lines, is stored under the key once the cache's write
    // has finished.
    cache->waitUntilIdle();
    EXPECT_EQ(cache->stringForKey("m1"), "[ti:Song]\n[00:01.00]a\n[00:02.00]b");
}

TEST_F(LyricLoaderTest, ACachedLyricIsReportedWithoutARequest) {
    cache->setString("[00:05.00]cached", "m2");
    cache->waitUntilIdle();
    // The save count is taken after the setup write settles, so an equal count later shows the
    // cached hit wrote nothing.
    size_t saves = cache->indexSaveCount();
    loader->loadLyric("m2");
    ASSERT_TRUE(pumpUntil([&] { return delegate->reports() > 0; }));
    ASSERT_EQ(delegate->completed.size(), 1u);
    EXPECT_EQ(delegate->completed[0]->lrcArray->at(0).lrc(), "cached");
    EXPECT_EQ(server.requestCount("/zorvekData/getlyrics.php"), 0u);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->indexSaveCount(), saves);  // not written again
}

TEST_F(LyricLoaderTest, ASongWithoutLyricGetsThePlaceholderAndNothingIsCached) {
    struct Case {
        const char* what;
        std::string body;
    };
    // Each body yields no timed line: an empty answer, lines without tags, or head tags only; each
    // must give the placeholder line with zero loading time and leave m3 uncached.
    for (const Case& c : {Case{"empty answer", ""}, Case{"plain lines", "just words\nno times"},
                          Case{"only a head", "[ti:Song]\n[ar:Singer]"}}) {
        SCOPED_TRACE(c.what);
        // Cleared per case so completed[0] is this case's report rather than an earlier one.
        delegate->completed.clear();
        server.music().setLyrics("m3", c.body);
        loader->loadLyric("m3");
        ASSERT_TRUE(pumpUntil([&] { return delegate->reports() > 0; }));
        ASSERT_EQ(delegate->completed.size(), 1u);
        const auto& lines = *delegate->completed[0]->lrcArray;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].startTime, 99999999);
        EXPECT_EQ(lines[0].lrc(), "暂无歌词...");
        EXPECT_EQ(delegate->completed[0]->timeCostOnLoading, 0);
        cache->waitUntilIdle();
        EXPECT_FALSE(cache->hasCacheForKey("m3"));
    }
}

TEST_F(LyricLoaderTest, FailuresReachTheDelegate) {
    // A missing key fails before any request, so the failure is already recorded when loadLyric
    // returns.
    loader->loadLyric(std::nullopt);  // at once, on the calling thread
    ASSERT_EQ(delegate->failed.size(), 1u);
    EXPECT_EQ(delegate->failed[0].code, VLError::InvalidLyricKey);

    // With the endpoint failing, the second failure comes through the loop; neither a completion
    // nor a cache entry may follow.
    server.fail("/zorvekData/getlyrics.php", standin::Failure::ServerError);
    loader->loadLyric("m4");
    ASSERT_TRUE(pumpUntil([&] { return delegate->failed.size() == 2; }));
    EXPECT_TRUE(delegate->completed.empty());
    cache->waitUntilIdle();
    EXPECT_FALSE(cache->hasCacheForKey("m4"));
}

TEST_F(LyricLoaderTest, ACancelledLoadReportsNothing) {
    server.music().setLyrics("m5", "[00:01.00]a");
    // The request stays pending at the server until released, so the cancel below lands while it
    // is in flight.
    server.hold("/zorvekData/getlyrics.php");
    loader->loadLyric("m5");
    ASSERT_TRUE(server.waitUntilHeld("/zorvekData/getlyrics.php"));
    loader->cancelLoader();
    EXPECT_FALSE(loader->isExcuting());
    server.release("/zorvekData/getlyrics.php");
    // Once released the answer could arrive; settle gives it time, and zero reports show the
    // cancelled load was dropped.
    settle();
    EXPECT_EQ(delegate->reports(), 0u);
}

TEST_F(LyricLoaderTest, ASecondLoadCancelsTheFirstRequest) {
    server.music().setLyrics("first", "[00:01.00]first");
    server.music().setLyrics("second", "[00:01.00]second");
    server.hold("/zorvekData/getlyrics.php");
    loader->loadLyric("first");
    ASSERT_TRUE(server.waitUntilHeld("/zorvekData/getlyrics.php"));
    // The first answer is freed just before the second load starts; only "second" may be reported,
    // so the second load must discard the first one's answer.
    server.release("/zorvekData/getlyrics.php");
    loader->loadLyric("second");
    ASSERT_TRUE(pumpUntil([&] { return delegate->reports() > 0; }));
    // Settling after the first report catches a late report of "first" arriving behind it.
    settle();
    ASSERT_EQ(delegate->completed.size(), 1u);
    EXPECT_EQ(delegate->completed[0]->lrcArray->at(0).lrc(), "second");
    EXPECT_TRUE(delegate->failed.empty());
}

TEST_F(LyricLoaderTest, ALoaderWithoutDelegateStillFillsTheCache) {
    server.music().setLyrics("m6", "[00:01.00]a");
    {
        // The loader is destroyed at the end of this scope, before its answer can arrive; the
        // cache must still receive the lyric.
        auto orphan = LyricLoader::create();
        orphan->setCache(cache);
        orphan->loadLyric("m6");
    }
    ASSERT_TRUE(pumpUntil([&] {
        // Each check first waits for pending cache writes, so hasCacheForKey sees a write begun on
        // this pump.
        cache->waitUntilIdle();
        return cache->hasCacheForKey("m6");
    }));
}

// The lyric is read on a worker whichever way its bytes came (the service's
// answer arrives on the main thread, the cache's copy on a worker), and a
// load given up while its lyric was being read reports nothing.
TEST_F(LyricLoaderTest, ALyricIsReadOffTheMainThreadAndDroppedWhenGivenUpMeanwhile) {
    std::mutex lock;
    std::condition_variable changed;
    // released starts true, so the first two reads record their thread and pass without blocking.
    bool holding = false, released = true;
    std::vector<bool> readOnMain;
    // The observer runs on whatever thread reads the lyric: it records whether that is the main
    // queue, flags holding, then blocks until released is true again.
    loader->setReadObserverForTesting([&] {
        std::unique_lock guard(lock);
        readOnMain.push_back(platform::DispatchQueue::main()->isCurrent());
        holding = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
        holding = false;
    });
    server.music().setLyrics("m7", "[00:01.00]a\n[00:02.00]b");
    loader->loadLyric("m7");
    ASSERT_TRUE(pumpUntil([&] { return delegate->reports() > 0; }));
    EXPECT_EQ(delegate->completed.at(0)->totalLine, 2);
    cache->waitUntilIdle();
    loader->loadLyric("m7");  // now from the cache
    ASSERT_TRUE(pumpUntil([&] { return delegate->reports() > 1; }));
    // Both reads, one of the service's answer and one of the cached copy, ran off the main queue.
    EXPECT_EQ(readOnMain, (std::vector<bool>{false, false}));

    // Held while being read: a cancel comes, then the reading ends.
    {
        std::lock_guard guard(lock);
        // From here the next read blocks inside the observer until released is set again below.
        released = false;
    }
    server.music().setLyrics("m8", "[00:01.00]late");
    loader->loadLyric("m8");
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard guard(lock);
        return holding;
    }));
    // The cancel lands while the read is blocked; after the release and settle, the count must
    // stay at the two earlier reports.
    loader->cancelLoader();
    EXPECT_FALSE(loader->isExcuting());
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    settle();
    EXPECT_EQ(delegate->reports(), 2u) << "the lyric read after the cancel is dropped";
}

}  // namespace
