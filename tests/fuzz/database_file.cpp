// A database file as the program opens it at launch: schema check and
// migration, then the reads of the first screens.
//
// What it builds: one item for each row the first screens list, and a row
// takes at least a few bytes of the file (its cell, its header and its
// pointer), so at most one item an input byte; the heap (items, their
// texts, SQLite's pages of the file) stays under 64 bytes an input byte
// above SQLite's fixed cost of a connection (its caches, a few megabytes).
#include <chrono>

#include "fuzz/FuzzSupport.h"
#include "storage/DBHistory2Item.h"
#include "storage/VelmoDatabase.h"

namespace {
std::size_t open(std::string_view bytes) {
    fuzzsupport::dataRoot();
    VelmoDatabase::closeForRelaunch();
    std::error_code ec;
    std::filesystem::remove(VelmoDatabase::path().string() + "-journal", ec);
    std::filesystem::remove(VelmoDatabase::path().string() + "-wal", ec);
    fuzzsupport::writeBytes(VelmoDatabase::path(), bytes);
    VelmoDatabase::queue();
    VelmoDatabase::openError();
    std::size_t items = 0;
    for (const char* table : {DBHistory2Item::kManualTable, DBHistory2Item::kAutoTable}) {
        items += VelmoDatabase::getAllDisplayableHistorys(table).size();
        items += VelmoDatabase::getAllPushableHistorys(table, "u1").size();
        VelmoDatabase::getHistoryServerMaxID(table, "u1");
    }
    items += VelmoDatabase::getAllLocal().size();
    items += VelmoDatabase::getUserStatistic().size();
    items += VelmoDatabase::getAllVLNews().size();
    VelmoDatabase::getLatestSortkey("news");
    VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, "a.spx", std::nullopt);
    VelmoDatabase::closeForRelaunch();
    return items;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("database")) open("");
    fuzzsupport::TimeBudget budget("database", std::chrono::milliseconds(5000));
    fuzzsupport::HeapPeak heap;
    const std::size_t items = open(fuzzsupport::bytesOf(data, size));
    fuzzsupport::expectBuiltWithin("database items", size, items, 1, 16);
    fuzzsupport::expectBuiltWithin("database heap", size, heap.bytes(), 64, 4 * 1024 * 1024);
    return 0;
}
