// A sign-in on a new computer pulls the user's history list page after page.
// BM_PullLongHistory/held/pages: the manual history table holds `held` rows
// of the user (recognitions pushed from here, the rows a pulled entry is
// matched against), and the stand-in on loopback lists `pages` full pages of
// 100 new entries. One iteration pulls the list to its end and stores it.
//
// main_longest_ms is the longest single main-thread step (CPU time) of the
// whole pull: a run-loop task or timer, the answer's completion among them.
// The storing runs on the database's own queue and is not a main-thread
// step; store_ms_per_page is the wall time of the whole pull divided by the
// pages, for scale. Target: main_longest_ms well under one frame (16 ms),
// whatever `held` is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "HallBenchScene.h"
#include "common/AppSettings.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "standin/HistorySyncService.h"
#include "standin/StandinServer.h"
#include "storage/DBHistory2Item.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr const char* kUser = "u1";
constexpr const char* kToken = "tok1";

std::string oneSong(int i) {
    return R"([{"name":"Song )" + std::to_string(i) + R"(","artist_name":"Artist","album":"","image":"held)" +
           std::to_string(i) + R"("}])";
}

void holdRows(int held) {
    VelmoDatabase::queue()->inTransaction([&](SQLite::Database& db, bool&) {
        SQLite::Statement stmt(db, "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                   "VALUES (?, '', ?, 1, 0, -1, ?)");
        for (int i = 0; i < held; ++i) {
            stmt.tryReset();
            stmt.bind(1, std::to_string(1500000000 + i) + ".000000");
            stmt.bind(2, oneSong(i));
            stmt.bind(3, kUser);
            stmt.exec();
        }
    });
}

// What a pull left: its rows, its position and its mark go, the held rows stay.
void forgetPull() {
    VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        db.exec("DELETE FROM history2m WHERE serverid > 0");
        db.exec("DELETE FROM sync_pull_position");
        db.exec("DELETE FROM sync_pulled WHERE type = 'active_search'");
    });
}

void BM_PullLongHistory(benchmark::State& state) {
    const int held = int(state.range(0));
    const int pages = int(state.range(1));
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    loop.setClock(std::make_shared<platform::ManualClock>());
    const auto root = benchsupport::freshBenchRoot();
    platform::Directories::standard().setRoot(root);
    VelmoDatabase::closeForRelaunch();
    AppSettings::registerDefaults();
    {
        standin::StandinServer server;
        server.historySync().addUser(kUser, kToken);
        for (int i = 0; i < pages * 100; ++i)
            server.historySync().addEntry(kUser, "active_search", "pulled" + std::to_string(i),
                                          std::to_string(1600000000 + i));
        platform::Settings::shared().set("service.web_api", server.baseUrl());
        VelmoDatabase::setCurrentUserIDProvider([] { return std::optional<std::string>(kUser); });
        VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{kUser, kToken}); });
        holdRows(held);
        DBSyncPulledMark::mark(kUser, "auto_search");
        DBSyncPulledMark::mark(kUser, "download");

        double longest = 0, wall = 0;
        std::size_t asked = 0;
        for (auto _ : state) {
            state.PauseTiming();
            forgetPull();
            server.clearLog();
            loop.resetLongestStep();
            state.ResumeTiming();
            const auto started = std::chrono::steady_clock::now();
            VLSyncUtils::pullListsNotYetPulled();
            if (!loop.runUntil([] { return !VLSyncUtils::isPulling(); }, platform::seconds(600))) {
                state.SkipWithError("the pull did not end");
                break;
            }
            wall = std::max(wall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                                      .count());
            longest = std::max(longest, platform::toSeconds(loop.longestStep()) * 1e3);
            asked = server.requestCount(standin::HistorySyncService::kGetPath);
        }
        long long stored = 0;
        VelmoDatabase::queue()->inDatabase(
            [&](SQLite::Database& db) { stored = db.execAndGet("SELECT count(*) FROM history2m WHERE serverid > 0").getInt64(); });
        if (stored != pages * 100) state.SkipWithError("the list was not stored whole");
        state.counters["main_longest_ms"] = longest;
        state.counters["requests"] = double(asked);
        state.counters["store_ms_per_page"] = wall / std::max<std::size_t>(asked, 1);
        VLSyncUtils::setCurrentUserProvider(nullptr);
        VelmoDatabase::setCurrentUserIDProvider(nullptr);
        VelmoDatabase::closeForRelaunch();
        loop.reset();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_PullLongHistory)
    ->Args({0, 30})
    ->Args({10000, 30})
    ->Args({30000, 30})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
