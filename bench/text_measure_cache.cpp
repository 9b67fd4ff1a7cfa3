// A long list re-measured at every change, as a table without estimated
// heights measures each row's text whenever its rows are reloaded (a lyric
// whose lit line moves, a chart list): how often measureText's remembered
// answers spare the layout, and what a pass over the list costs.
//
// BM_LongListRemeasured/rows: rows 1,000 to 100,000 different lines of
// lyric-like text (Latin and Chinese, 20-60 bytes), each measured as a row
// measures it (284 points wide, 15 points, within the tallest measured
// height). The list is measured once before timing; each iteration is one
// change: every row measured again in order, then the dozen rows a screen
// shows measured once more, as drawing them does.
//
// Counters: hit_rate over the timed passes, pass_ms the wall time of one
// pass, cache_entries and cache_kib what the calling thread's measure cache
// holds at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/Painter.h"

namespace {

std::vector<std::string> lyricLines(std::size_t count) {
    static const char* const kWords[] = {"night", "harbour", "lantern", "我们", "一起", "river", "light",
                                         "心里", "morning", "远方", "song", "wind"};
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = std::to_string(i) + " ";
        for (std::size_t w = 0; w < 3 + i % 6; ++w) line += std::string(kWords[(i * 7 + w * 3) % 12]) + " ";
        lines.push_back(std::move(line));
    }
    return lines;
}

void BM_LongListRemeasured(benchmark::State& state) {
    const auto lines = lyricLines(std::size_t(state.range(0)));
    const platform::Font font = platform::Font::system(15);
    auto measureRow = [&](const std::string& line) {
        benchmark::DoNotOptimize(platform::measureText(line, font, 284, 0, platform::kTallestMeasuredText));
    };
    for (const auto& line : lines) measureRow(line);
    const auto before = platform::textMeasureStats();
    double passSeconds = 0;
    std::size_t passes = 0;
    std::size_t lit = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (const auto& line : lines) measureRow(line);
        for (std::size_t row = lit; row < lit + 12 && row < lines.size(); ++row) measureRow(lines[row]);
        passSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ++passes;
        lit = (lit + 1) % lines.size();
    }
    const auto after = platform::textMeasureStats();
    const double hits = double(after.hits - before.hits);
    const double asked = hits + double(after.misses - before.misses);
    state.counters["hit_rate"] = asked > 0 ? hits / asked : 0;
    state.counters["pass_ms"] = passes ? passSeconds * 1000 / double(passes) : 0;
    state.counters["cache_entries"] = double(after.entries);
    state.counters["cache_kib"] = double(after.bytes) / 1024;
}

BENCHMARK(BM_LongListRemeasured)->Arg(1000)->Arg(4000)->Arg(10000)->Arg(20000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
