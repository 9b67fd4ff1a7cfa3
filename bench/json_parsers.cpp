// How long the feed-list parser and the typed accessors take on a page of
// twenty feeds, the size every hall list request returns.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "common/DictionaryAccessors.h"
#include "records/JsonUtils.h"

namespace {

// Builds the twenty-feed page as JSON text: a status of 1 wrapping a data array of feeds of type
// 1, each with music, user and comment objects.
std::string feedPage() {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 20; ++i) {
        // Feed i gets fid 1000 + i and total_listened i * 3, so the page holds fids 1000 to 1019
        // and counts 0 to 57.
        list.push_back({{"type", 1},
                        {"data",
                         {{"fid", std::to_string(1000 + i)},
                          {"post_time", "1700000000"},
                          {"owner_comment", "好听的歌"},
                          {"total_listened", i * 3},
                          {"isCollected", "1"},
                          {"music", {{"music_id", "abc"}, {"title", "歌名"}, {"artist", "歌手"}}},
                          {"user", {{"user_id", 7}, {"user_name", "someone"}, {"isFollowed", 0}}},
                          {"comment", {{"ordinary_area", {{{"cid", 1}, {"contents", "赞"}}}}}}}}});
    }
    return nlohmann::json{{"status", 1}, {"data", list}}.dump();
}

void BM_ParseFeedPage(benchmark::State& state) {
    // The page is dumped once, before the loop, so the loop times only the parser.
    std::string bytes = feedPage();
    for (auto _ : state) benchmark::DoNotOptimize(JsonUtils::parseFeedArrayFromDataV1(bytes));
    // Throughput counts the whole dumped page once per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseFeedPage);

void BM_IntegerForKeyFromText(benchmark::State& state) {
    // The count is a string with a leading space, so the accessor meets text rather than a number.
    nlohmann::json object = {{"count", " 12345"}};
    for (auto _ : state) benchmark::DoNotOptimize(integerForKey(object, "count"));
}
BENCHMARK(BM_IntegerForKeyFromText);

}  // namespace
