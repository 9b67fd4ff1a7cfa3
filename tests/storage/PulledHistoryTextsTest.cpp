#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "standin/HistorySyncService.h"
#include "common/DictionaryAccessors.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncTest.h"
#include "support/HeapMeasure.h"
#include "support/HeapPeakSampler.h"

namespace {

constexpr int kEntries = 100;  // one page, as much as a pull asks for
// A title and an artist of 39 KB each: a page of them is just under the
// gateway's 8 MiB answer.
constexpr std::size_t kLongTextBytes = 39'000;

// A text of "T" and two-byte letters, so that the 1 KiB cut falls inside a
// letter and must back up to its start.
std::string longText(char first) {
    std::string text(1, first);
    while (text.size() + 2 <= kLongTextBytes) text += "\xC3\xA9";  // é
    return text;
}

std::uintmax_t bytesOnDisk(const std::filesystem::path& database) {
    std::uintmax_t total = 0;
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        std::error_code ec;
        auto size = std::filesystem::file_size(database.string() + suffix, ec);
        if (!ec) total += size;
    }
    return total;
}

// A name as long as the bound lets one be, in the scripts real names use: a
// classical work's full title in Chinese and Latin letters, ending in an
// emoji whose last byte is the bound's last byte.
std::string nameAtTheBound(const std::string& opening) {
    const std::string phrase = "：第九交响曲 d小调 Op. 125「合唱」第四乐章 Presto – Allegro assai 🎻 ";
    std::string name = opening;
    while (name.size() + phrase.size() <= kLongestRecordName) name += phrase;
    while ((kLongestRecordName - name.size()) % 4 != 0) name += '.';
    while (name.size() < kLongestRecordName) name += "\xF0\x9F\x8E\xB6";  // 🎶
    return name;
}

// A pulled history keeps of an entry's title and artist what any record
// keeps of a name, so a page of long texts costs the disk and the opening of
// the history what a page of names does, not what the service sent.
class PulledHistoryTextsTest : public synctest::VLSyncTest {};

TEST_F(PulledHistoryTextsTest, APageOfLongTitlesIsStoredAndOpenedWithinTheNameBound) {
    ASSERT_TRUE(DBSyncPulledMark::mark(kUser, "auto_search"));
    ASSERT_TRUE(DBSyncPulledMark::mark(kUser, "download"));
    const std::string title = longText('T'), artist = longText('A');
    for (int i = 0; i < kEntries; ++i) {
        const std::string song = "long-" + std::to_string(i);
        server.historySync().setSongInfo(song, title, artist);
        server.historySync().addEntry(kUser, "active_search", song, std::to_string(1'600'000'000 + i));
    }
    const auto before = bytesOnDisk(VelmoDatabase::path());
    VelmoDatabase::queue()->resetLongestWork();

    VLSyncUtils::pullManualHistory();
    // Nearly 8 MiB served, read and stored: large work, whose time grows
    // with the machine's load far more than a usual answer's.
    ASSERT_TRUE(pumpUntil([] { return VelmoDatabase::getAllDisplayableHistorys(kManual).size() == kEntries; },
                          testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
    settle();
    const auto written = bytesOnDisk(VelmoDatabase::path()) - before;
    // The page is read on a worker: the database's queue only stores its
    // rows, one short step however long the answer was.
    const auto longestBlock = VelmoDatabase::queue()->longestBlock();
    std::printf("[ measure ] longest block on the database's queue: %.1f ms\n", longestBlock.count() / 1e6);
    EXPECT_LT(longestBlock, DatabaseQueue::kLongestStep) << "a block of the database's queue read the page";
    // Four names a row at most (the title and artist, and again in the
    // stored answer), each ≤ 1 KiB, and the row's own columns. Kept whole,
    // the page took 7.8 MB.
    EXPECT_LT(written, 1024u * 1024) << "bytes written for " << kEntries << " rows";

    testsupport::HeapPeakSampler heap;
    const auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
    heap.stop();
    std::printf("[ measure ] %d pulled rows: %ju bytes written, %zu bytes of heap to open the history\n", kEntries,
                written, heap.bytes());
    ASSERT_EQ(rows.size(), std::size_t(kEntries));
    for (const auto& row : rows) {
        ASSERT_EQ(row->tracks.size(), 1u);
        // Cut at the last whole letter before 1 KiB: "T" and 511 letters.
        const auto& kept = row->tracks[0];
        ASSERT_EQ(kept.title.size(), 1023u);
        ASSERT_EQ(kept.artist.size(), 1023u);
        EXPECT_EQ(title.compare(0, 1023, kept.title), 0);
        EXPECT_EQ(artist.compare(0, 1023, kept.artist), 0);
    }
    // The rows hold about 4 KiB each; kept whole, opening took 18 MB.
    if (testsupport::heapIsMeasured()) EXPECT_LT(heap.bytes(), 4u * 1024 * 1024) << "heap to open the history";
}

// The largest legitimate page: as many entries as a pull asks for, each
// title and artist exactly as long as a name may be, every one kept whole.
TEST_F(PulledHistoryTextsTest, AFullPageOfNamesAtTheBoundIsStoredWhole) {
    ASSERT_TRUE(DBSyncPulledMark::mark(kUser, "auto_search"));
    ASSERT_TRUE(DBSyncPulledMark::mark(kUser, "download"));
    const std::string title = nameAtTheBound("贝多芬"), artist = nameAtTheBound("柏林爱乐乐团 · 卡拉扬 🎼");
    ASSERT_EQ(title.size(), kLongestRecordName);
    ASSERT_EQ(artist.size(), kLongestRecordName);
    for (int i = 0; i < kEntries; ++i) {
        const std::string song = "whole-" + std::to_string(i);
        server.historySync().setSongInfo(song, title, artist);
        server.historySync().addEntry(kUser, "active_search", song, std::to_string(1'600'000'000 + i));
    }

    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(pumpUntil([] { return VelmoDatabase::getAllDisplayableHistorys(kManual).size() == kEntries; },
                          testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
    settle();
    const auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
    ASSERT_EQ(rows.size(), std::size_t(kEntries));
    for (const auto& row : rows) {
        ASSERT_EQ(row->tracks.size(), 1u);
        EXPECT_EQ(row->tracks[0].title, title);
        EXPECT_EQ(row->tracks[0].artist, artist);
    }
}

}  // namespace
