// Parsing a whole song's LRC text, and finding the line about to be sung for
// many play positions, as the song screen does every second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "player/LyricItem.h"

namespace {

// 300 lines: a head, then lines 0.7 s apart, every tenth carrying two time
// tags (a repeated chorus), with Chinese and Latin text and CRLF ends.
std::string makeLrc() {
    std::string text = "\xEF\xBB\xBF[ti:Song]\r\n[ar:Singer]\r\n[al:Album]\r\n[by:Maker]\r\n[offset:0]\r\n";
    char tag[32];
    for (int i = 0; i < 300; ++i) {
        int hundredths = i * 70;
        std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
        text += tag;
        if (i % 10 == 0) {
            int later = hundredths + 21000;
            std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", later / 6000, later / 100 % 60, later % 100);
            text += tag;
        }
        text += (i % 2 ? "我们一起唱这首歌 line " : "singing along to the music, line ") + std::to_string(i) + "\r\n";
    }
    return text;
}

void BM_ParseLrc300Lines(benchmark::State& state) {
    const std::string text = makeLrc();
    for (auto _ : state) {
        LyricItem item = LyricItem::parseLyric(text);
        benchmark::DoNotOptimize(item.totalLine);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseLrc300Lines)->Unit(benchmark::kMicrosecond);

// 10,000 look-ups per iteration; the time per look-up is the total / 10,000.
void BM_CurrentLineFor10000TimePoints(benchmark::State& state) {
    const LyricItem item = LyricItem::parseLyric(makeLrc());
    const long last = item.lrcArray->back().startTime;
    for (auto _ : state) {
        long sum = 0;
        for (long i = 0; i < 10000; ++i) sum += item.indexOfFirstLineFrom(i * (last + 200) / 10000);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    state.counters["ns_per_lookup"] = benchmark::Counter(double(state.iterations()) * 10000,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CurrentLineFor10000TimePoints)->Unit(benchmark::kMicrosecond);

// The hostile shapes the lyric's bounds are for, read alone (bench/lyric_screen
// gives the whole screen's memory and main-thread figures): 0 2,000 "[0]"
// tags before 250,000 bytes of text; 1 2,700,000 tags before one letter;
// 2 100,000 lines. lines: what the lyric holds.
std::string hostileLrc(int shape) {
    std::string text;
    if (shape == 0) {
        for (int i = 0; i < 2'000; ++i) text += "[0]";
        return text + std::string(250'000, 'w');
    }
    if (shape == 1) {
        for (int i = 0; i < 2'700'000; ++i) text += "[0]";
        return text + "a";
    }
    char tag[32];
    for (int i = 0; i < 100'000; ++i) {
        std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", i / 6000, i / 100 % 60, i % 100);
        text += tag + std::string("line ") + std::to_string(i) + "\n";
    }
    return text;
}

void BM_ParseHostileLrc(benchmark::State& state) {
    const std::string text = hostileLrc(int(state.range(0)));
    size_t lines = 0;
    for (auto _ : state) {
        LyricItem item = LyricItem::parseLyric(text);
        lines = item.lrcArray ? item.lrcArray->size() : 0;
        benchmark::DoNotOptimize(item.totalLine);
    }
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseHostileLrc)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
