// The sync looks for the history removals it owes at every start and after
// every answer. BM_OwedRemoval/shown: the manual history holds `shown` rows
// of the user (recognitions pushed from here) and one row removed here whose
// removal the service has not confirmed; one iteration is the sync's delete
// of the list, from the call to the confirmation, through the stand-in on
// loopback.
//
// call_ms is the wall time of the call on the main thread (what the window
// waits for before it draws again); main_db_steps the most of SQLite's steps
// in one block the main thread waited for; main_longest_ms the longest
// main-thread step (CPU time) of the whole delete; whole_ms its wall time.
// The main thread reads the database at every turn of its loop meanwhile
// (a screen's read): main_wait_behind_ms is the most work (the queue
// thread's CPU time) of other blocks one of those reads waited behind, and
// longest_block_ms the most work of one block on the queue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "HallBenchScene.h"
#include "common/AppSettings.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "standin/HistorySyncService.h"
#include "standin/StandinServer.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr const char* kUser = "u1";
constexpr const char* kToken = "tok1";

std::string oneSong(const std::string& id) {
    return R"([{"name":"Song )" + id + R"(","artist_name":"Artist","album":"","image":")" + id + R"("}])";
}

void shownRows(int shown) {
    VelmoDatabase::queue()->inTransaction([&](SQLite::Database& db, bool&) {
        SQLite::Statement stmt(db, "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                   "VALUES (?, '', ?, 1, 0, -1, ?)");
        for (int i = 0; i < shown; ++i) {
            stmt.tryReset();
            stmt.bind(1, std::to_string(1500000000 + i) + ".000000");
            stmt.bind(2, oneSong("held" + std::to_string(i)));
            stmt.bind(3, kUser);
            stmt.exec();
        }
        SQLite::Statement removed(db, "INSERT INTO history2m (time, path, result, recognized, removed, serverid, "
                                      "userid) VALUES ('1400000000.000000', '', ?, 1, 1, -1, ?)");
        removed.bind(1, oneSong("gone"));
        removed.bind(2, kUser);
        removed.exec();
    });
}

void BM_OwedRemoval(benchmark::State& state) {
    const int shown = int(state.range(0));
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
        platform::Settings::shared().set("service.web_api", server.baseUrl());
        VelmoDatabase::setCurrentUserIDProvider([] { return std::optional<std::string>(kUser); });
        VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{kUser, kToken}); });
        shownRows(shown);
        DBSyncPulledMark::mark(kUser, "active_search");
        double call = 0, longest = 0, whole = 0;
        long long steps = 0;
        double waitBehind = 0, longestBlock = 0;
        for (auto _ : state) {
            state.PauseTiming();
            VelmoDatabase::queue()->inDatabase(
                [](SQLite::Database& db) { db.exec("UPDATE history2m SET removed = 1 WHERE removed = 2"); });
            server.clearLog();
            loop.resetLongestStep();
            VelmoDatabase::queue()->resetMainThreadMostSteps();
            VelmoDatabase::queue()->resetLongestWork();
            state.ResumeTiming();
            const auto started = std::chrono::steady_clock::now();
            VLSyncUtils::deleteManualHistory();
            call = std::max(call, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                                      .count());
            if (!loop.runUntil(
                    [] {
                        VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) { db.exec("SELECT 1"); });
                        return !VLSyncUtils::isInFlight(VLSyncUtils::Operation::DeleteManual);
                    },
                    platform::seconds(600))) {
                state.SkipWithError("the delete did not end");
                break;
            }
            whole = std::max(whole, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                                        .count());
            longest = std::max(longest, platform::toSeconds(loop.longestStep()) * 1e3);
            steps = std::max(steps, VelmoDatabase::queue()->mainThreadMostSteps());
            waitBehind = std::max(waitBehind, VelmoDatabase::queue()->mainThreadLongestWaitBehind().count() / 1e6);
            longestBlock = std::max(longestBlock, VelmoDatabase::queue()->longestBlock().count() / 1e6);
            if (server.requestCount(standin::HistorySyncService::kDeletePath) != 1) state.SkipWithError("no delete sent");
        }
        state.counters["call_ms"] = call;
        state.counters["main_db_steps"] = double(steps);
        state.counters["main_longest_ms"] = longest;
        state.counters["whole_ms"] = whole;
        state.counters["main_wait_behind_ms"] = waitBehind;
        state.counters["longest_block_ms"] = longestBlock;
        VLSyncUtils::setCurrentUserProvider(nullptr);
        VelmoDatabase::setCurrentUserIDProvider(nullptr);
        VelmoDatabase::closeForRelaunch();
        loop.reset();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_OwedRemoval)->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
