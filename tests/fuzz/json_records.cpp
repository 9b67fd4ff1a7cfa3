// The web API's answers as the features read them: the records of the hall,
// the library, the tasks, the notices, the charts and the pulled lists
// (whose names are cut at a name's bound, checked here), the answer envelope
// and the typed accessors over whatever value a key holds. Whatever is
// accepted holds within the bounds on depth and values, comments and all, and
// a list kept up to a value limit holds no more than the limit.
//
// What it builds: every value of the tree takes at least one byte of the
// answer (a digit, two brackets, a quoted key and its value), so the tree
// holds at most one value a byte; each reader makes at most one record per
// object of the answer, so at most one record a byte too. The heap of the
// whole read, the fourteen readers' trees and records together, stays under
// 400 bytes an input byte: a tree value costs some 50-100 bytes and a record
// some hundreds, and an object that makes a record takes at least the
// three bytes of "{},". A reader whose records copy one text per key or per
// tag (as lyric tags once did) goes far past both.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "discovery/VLBanner.h"
#include "discovery/VLRank.h"
#include "discovery/VLRankTag.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/JsonLimits.h"
#include "records/JsonUtils.h"
#include "storage/VLSyncPayload.h"

namespace {

// Values and deepest nesting of a tree that is known to be shallow.
void measureTree(const nlohmann::json& value, std::size_t depth, std::size_t& values, std::size_t& deepest) {
    ++values;
    if (!value.is_structured()) return;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : value) measureTree(child, depth + 1, values, deepest);
}

std::size_t expectWithin(const nlohmann::json& value, std::size_t valueLimit) {
    if (value.is_discarded()) return 0;
    std::size_t values = 0, deepest = 0;
    measureTree(value, 0, values, deepest);
    if (values > valueLimit || deepest > platform::kMaxJsonDepth) std::abort();
    return values;
}

// Reads the answer every way the features do; gives the most records any
// one reader made and the values of the tree.
struct Built {
    std::size_t records = 0;
    std::size_t values = 0;
};

Built readEveryWay(const std::string& bytes) {
    Built built;
    auto most = [&built](std::size_t records) { built.records = std::max(built.records, records); };
    most(JsonUtils::parseFeedArrayFromDataV1(bytes).size());
    most(JsonUtils::parseSingleFeedFromDataV1(bytes) ? 1 : 0);
    most(JsonUtils::parseCommentArrayFromDataV1(bytes).size());
    most(JsonUtils::getYoutubeArrayFromData(bytes).size());
    most(JsonUtils::getYinyuetaiArrayFromData(bytes).size());
    most(JsonUtils::getFavoriteArrayFraomData(bytes).size());
    if (auto tags = JsonUtils::getTagArrayFromData(bytes)) most(tags->size());
    most(JsonUtils::parseSingleTaskFromData(bytes) ? 1 : 0);
    most(JsonUtils::parseTaskCommentArrayFromData(bytes).size());
    most(VLBanner::parseList(bytes).size());
    most(VLRank::parseList(bytes).size());
    most(VLRankTag::parseList(bytes).size());
    // Pulled lists are stored and read back at every opening of the history:
    // their texts keep no more than any record's names.
    for (const auto& page : {VLSyncPayload::pulledEntries(bytes), VLSyncPayload::pulledHistoryEntries(bytes)}) {
        if (!page) continue;
        most(page->entries.size());
        for (const auto& entry : page->entries)
            for (const auto* text : {&entry.title, &entry.artist, &entry.md5sum, &entry.timestamp})
                if (text->size() > kLongestRecordName) std::abort();
    }

    auto answer = ApiAnswer::parse(bytes);
    auto value = platform::parseUntrustedJson(bytes);
    built.values = expectWithin(value, platform::kMaxJsonValues);
    for (std::size_t limit : {std::size_t(16), platform::kMaxJsonValues}) {
        const auto kept = platform::parseUntrustedJsonKeepingFirst(bytes, limit);
        built.values = std::max(built.values, expectWithin(kept.value, limit));
        if (!kept.cut && !kept.value.is_discarded() && !value.is_discarded() && kept.value != value) std::abort();
        // What is accepted whole is accepted by the reader that keeps a first part.
        if (limit == platform::kMaxJsonValues && kept.value.is_discarded() && !value.is_discarded()) std::abort();
    }
    if (value.is_discarded()) return built;
    most(JsonUtils::parseTaskArrayFromArray(answer.data).size());
    most(JsonUtils::parseTaskSampleArrayFromArray(answer.data).size());
    most(JsonUtils::parseNoticeArrayFromArray(answer.data).size());
    if (value.is_array()) most(JsonUtils::parseChilds(value).size());
    // The typed accessors over every key of the top object and of "data".
    for (const auto* object : {&value, &answer.data}) {
        if (!object->is_object()) continue;
        for (const auto& item : object->items()) {
            integerForKey(*object, item.key());
            stringForKey(*object, item.key());
            boolForKey(*object, item.key());
            floatForKey(*object, item.key());
        }
    }
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzsupport::warmedUp("json records")) readEveryWay(R"({"code":1,"data":[{"id":1,"text":"a"}]})");
    fuzzsupport::TimeBudget budget("json records", std::chrono::milliseconds(2000));
    fuzzsupport::HeapPeak heap;
    const std::string bytes(fuzzsupport::bytesOf(data, size));
    const Built built = readEveryWay(bytes);
    fuzzsupport::expectBuiltWithin("json tree values", size, built.values, 1, 1);
    fuzzsupport::expectBuiltWithin("json records of one reader", size, built.records, 1, 1);
    fuzzsupport::expectBuiltWithin("json heap", size, heap.bytes(), 400, 64 * 1024);
    return 0;
}
