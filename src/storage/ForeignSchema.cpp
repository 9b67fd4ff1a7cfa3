#include "storage/ForeignSchema.h"

#include <time.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace {

constexpr long long kMostChecksABlock = ForeignSchema::kMostStepsABlock / ForeignSchema::kStepsBetweenChecks;
// The CPU time is read every this many checks (ten thousand steps, a
// fraction of a millisecond), or sooner once this long has passed since
// the last read, so steps made dear by long values still meet the bound
// within milliseconds of passing it. The steady clock only paces the reads
// (it costs a few tens of nanoseconds); it never bounds anything.
constexpr long long kChecksBetweenCpuLooks = 1000;
constexpr std::chrono::milliseconds kLongestBetweenCpuLooks{5};

int stopPastTheBudget(void* context) {
    auto* budget = static_cast<ForeignSchema::WorkBudget*>(context);
    if (++budget->checks > kMostChecksABlock) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (budget->checks % kChecksBetweenCpuLooks != 0 && now - budget->lastLook < kLongestBetweenCpuLooks) return 0;
    budget->lastLook = now;
    return budget->spent() > budget->longest ? 1 : 0;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

}  // namespace

std::chrono::nanoseconds ForeignSchema::threadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void ForeignSchema::neverRun(SQLite::Database& db) {
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

void ForeignSchema::remove(SQLite::Database& db, const std::filesystem::path& path) {
    neverRun(db);
    std::vector<std::pair<std::string, std::string>> foreign;
    {
        // Triggers first: a view's own trigger goes with the view, and would
        // then be said to stay.
        SQLite::Statement found(
            db, "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type = 'view'");
        while (found.executeStep())
            foreign.emplace_back(found.getColumn(0).getString(), found.getColumn(1).getString());
    }
    for (const auto& [type, name] : foreign) {
        const bool dropped =
            db.tryExec(std::string(type == "view" ? "DROP VIEW " : "DROP TRIGGER ") + quoted(name)) == SQLITE_OK;
        std::fprintf(stderr, "database %s: a %s the program did not make (%s) %s\n", path.filename().c_str(),
                     type.c_str(), name.c_str(), dropped ? "was removed" : "stays in the file, never run");
    }
}

void ForeignSchema::boundWork(SQLite::Database& db, WorkBudget* budget) {
    sqlite3_limit(db.getHandle(), SQLITE_LIMIT_LENGTH, kLongestValueBytes);
    sqlite3_progress_handler(db.getHandle(), ForeignSchema::kStepsBetweenChecks, stopPastTheBudget, budget);
}
