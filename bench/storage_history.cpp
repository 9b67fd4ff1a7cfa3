// The history list is read on every visit of the history screen and a long
// automatic-listening run can leave thousands of rows, so: 10,000 rows
// written in one transaction, then the whole list read back through the
// database queue, beside a bare sqlite3 loop over the same rows (with and
// without the answer parsing the list also does) to show what the queue and
// the records cost.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Directories.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr int kRows = 10000;

std::string answerFor(int i) {
    return R"([{"name":"Song )" + std::to_string(i) +
           R"(","artist_name":"Artist","album":"Album","md5sum":"m)" + std::to_string(i) + R"(","image":"img)" +
           std::to_string(i) + R"(","play_offset":12000,"rating":3}])";
}

// A fresh data root with an empty main database.
struct Scratch {
    std::filesystem::path root;
    Scratch() {
        char pattern[] = "/tmp/zorvek-bench-XXXXXX";
        root = mkdtemp(pattern);
        platform::Directories::standard().setRoot(root);
        VelmoDatabase::closeForRelaunch();
    }
    ~Scratch() {
        VelmoDatabase::closeForRelaunch();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void insertRows(DatabaseQueue& queue) {
    queue.inTransaction([](SQLite::Database& db, bool&) {
        for (int i = 0; i < kRows; ++i)
            DBHistory2Item::insertToTable(DBHistory2Item::kManualTable, std::to_string(1600000000 + i) + ".000000", "",
                                          answerFor(i), std::string("u1"), db);
    });
}

void BM_InsertHistoryInOneTransaction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Scratch scratch;
        auto queue = VelmoDatabase::queue();
        state.ResumeTiming();
        insertRows(*queue);
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertHistoryInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadHistoryList(benchmark::State& state) {
    Scratch scratch;
    insertRows(*VelmoDatabase::queue());
    for (auto _ : state) {
        auto rows = VelmoDatabase::getAllDisplayableHistorys(DBHistory2Item::kManualTable);
        if (rows.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadHistoryList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two queries straight on the C API, each row copied into plain
// strings; parseAnswers also turns each answer into tracks, as the list does.
void bareRead(benchmark::State& state, bool parseAnswers) {
    Scratch scratch;
    insertRows(*VelmoDatabase::queue());
    sqlite3* db = nullptr;
    sqlite3_open_v2(VelmoDatabase::path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    struct Row {
        long long id;
        std::string time, path, result, userid;
        int recognized, removed;
        long long serverid;
        std::vector<DBHistory2TrackItem> tracks;
    };
    auto text = [](sqlite3_stmt* s, int c) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, c))) : std::string();
    };
    for (auto _ : state) {
        std::vector<Row> rows;
        for (int recognized = 0; recognized <= 1; ++recognized) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT id, time, path, result, recognized, removed, serverid, userid FROM history2m "
                               "WHERE removed = 0 AND recognized = ? ORDER BY time DESC",
                               -1, &s, nullptr);
            sqlite3_bind_int(s, 1, recognized);
            while (sqlite3_step(s) == SQLITE_ROW) {
                Row r{sqlite3_column_int64(s, 0), text(s, 1), text(s, 2), recognized ? text(s, 3) : std::string(),
                      text(s, 7), sqlite3_column_int(s, 4), sqlite3_column_int(s, 5), sqlite3_column_int64(s, 6), {}};
                if (parseAnswers && recognized) r.tracks = DBHistory2Item::parseTracksFromResult(r.result);
                rows.push_back(std::move(r));
            }
            sqlite3_finalize(s);
        }
        if (rows.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareSqliteRead(benchmark::State& state) { bareRead(state, false); }
BENCHMARK(BM_BareSqliteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSqliteReadWithAnswerParsing(benchmark::State& state) { bareRead(state, true); }
BENCHMARK(BM_BareSqliteReadWithAnswerParsing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
