// A database file as the program opens it at launch: schema check and
// migration, then the reads of the first screens.
#include "fuzz/FuzzSupport.h"
#include "storage/DBHistory2Item.h"
#include "storage/VelmoDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::dataRoot();
    VelmoDatabase::closeForRelaunch();
    std::error_code ec;
    std::filesystem::remove(VelmoDatabase::path().string() + "-journal", ec);
    std::filesystem::remove(VelmoDatabase::path().string() + "-wal", ec);
    fuzzsupport::writeBytes(VelmoDatabase::path(), fuzzsupport::bytesOf(data, size));
    VelmoDatabase::queue();
    VelmoDatabase::openError();
    for (const char* table : {DBHistory2Item::kManualTable, DBHistory2Item::kAutoTable}) {
        VelmoDatabase::getAllDisplayableHistorys(table);
        VelmoDatabase::getAllPushableHistorys(table, "u1");
        VelmoDatabase::getHistoryServerMaxID(table, "u1");
    }
    VelmoDatabase::getAllLocal();
    VelmoDatabase::getUserStatistic();
    VelmoDatabase::getAllVLNews();
    VelmoDatabase::getLatestSortkey("news");
    VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, "a.spx", std::nullopt);
    VelmoDatabase::closeForRelaunch();
    return 0;
}
