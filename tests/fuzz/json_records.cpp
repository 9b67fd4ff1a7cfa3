// The web API's answers as the features read them: the records of the hall,
// the library, the tasks, the notices and the charts, the answer envelope
// and the typed accessors over whatever value a key holds.
#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "discovery/VLBanner.h"
#include "discovery/VLRank.h"
#include "discovery/VLRankTag.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/JsonLimits.h"
#include "records/JsonUtils.h"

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
