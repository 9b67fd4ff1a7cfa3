// The web API's answers as the features read them: the records of the hall,
// the library, the tasks, the notices and the charts, the answer envelope
// and the typed accessors over whatever value a key holds. Whatever is
// accepted holds within the bounds on depth and values, comments and all, and
// a list kept up to a value limit holds no more than the limit.
#include <algorithm>
#include <cstdlib>

#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "discovery/VLBanner.h"
#include "discovery/VLRank.h"
#include "discovery/VLRankTag.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/JsonLimits.h"
#include "records/JsonUtils.h"

namespace {

// Values and deepest nesting of a tree that is known to be shallow.
void measureTree(const nlohmann::json& value, std::size_t depth, std::size_t& values, std::size_t& deepest) {
    ++values;
    if (!value.is_structured()) return;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : value) measureTree(child, depth + 1, values, deepest);
}

void expectWithin(const nlohmann::json& value, std::size_t valueLimit) {
    if (value.is_discarded()) return;
    std::size_t values = 0, deepest = 0;
    measureTree(value, 0, values, deepest);
    if (values > valueLimit || deepest > platform::kMaxJsonDepth) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(fuzzsupport::bytesOf(data, size));
    JsonUtils::parseFeedArrayFromDataV1(bytes);
    JsonUtils::parseSingleFeedFromDataV1(bytes);
    JsonUtils::parseCommentArrayFromDataV1(bytes);
    JsonUtils::getYoutubeArrayFromData(bytes);
    JsonUtils::getYinyuetaiArrayFromData(bytes);
    JsonUtils::getFavoriteArrayFraomData(bytes);
    JsonUtils::getTagArrayFromData(bytes);
    JsonUtils::parseSingleTaskFromData(bytes);
    JsonUtils::parseTaskCommentArrayFromData(bytes);
    VLBanner::parseList(bytes);
    VLRank::parseList(bytes);
    VLRankTag::parseList(bytes);

    auto answer = ApiAnswer::parse(bytes);
    auto value = platform::parseUntrustedJson(bytes);
    expectWithin(value, platform::kMaxJsonValues);
    for (std::size_t limit : {std::size_t(16), platform::kMaxJsonValues}) {
        const auto kept = platform::parseUntrustedJsonKeepingFirst(bytes, limit);
        expectWithin(kept.value, limit);
        if (!kept.cut && !kept.value.is_discarded() && !value.is_discarded() && kept.value != value) std::abort();
        // What is accepted whole is accepted by the reader that keeps a first part.
        if (limit == platform::kMaxJsonValues && kept.value.is_discarded() && !value.is_discarded()) std::abort();
    }
    if (value.is_discarded()) return 0;
    JsonUtils::parseTaskArrayFromArray(answer.data);
    JsonUtils::parseTaskSampleArrayFromArray(answer.data);
    JsonUtils::parseNoticeArrayFromArray(answer.data);
    if (value.is_array()) JsonUtils::parseChilds(value);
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
    return 0;
}
