// The web fetch of the hall categories, kept apart from the table code so
// that the database facade's users need not link the network gateway's callers.
#include "storage/DBHallFeedSortTypeItem.h"

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/ShareUtils.h"
#include "common/UnreadableAnswer.h"

// Expects a JSON array of objects. A non-array root gives an empty list, and non-object elements
// are skipped. Each object takes its typeID from "agr_num" and its typeName from "agr_name".
std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> DBHallFeedSortTypeItem::parseItems(const std::string& bytes) {
    std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> items;
    auto root = ApiAnswer::decode(bytes);
    if (!root.is_array()) return items;
    for (const auto& element : root) {
        if (!element.is_object()) continue;
        auto item = std::make_shared<DBHallFeedSortTypeItem>();
        item->typeID = integerForKey(element, "agr_num");
        item->typeName = stringForKey(element, "agr_name");
        items.push_back(item);
    }
    return items;
}

void DBHallFeedSortTypeItem::loadItemsInBackground(LoadCompletion completion) {
    // Only the "zh-Hans" interface language asks for "zh". Every other language gets "en".
    const std::string lang = ShareUtils::getCurrentLanguage() == "zh-Hans" ? "zh" : "en";
    const std::string url = AppSettings::webApiUrl(kListPath) + "?" + HttpUtils::queryString({{"lang", lang}});
    // The completion is shared by pointer so the success and failure callbacks hold one copy. An
    // empty completion makes both callbacks do nothing.
    auto done = std::make_shared<LoadCompletion>(std::move(completion));
    HttpUtils::doGet(
        url,
        [done](const std::string& bytes) {
            if (!*done) return;
            // An empty body is reported as kEmptyAnswerCode, not as an empty list.
            if (bytes.empty()) {
                (*done)({}, platform::Error{kErrorDomain, kEmptyAnswerCode, ""});
                return;
            }
            auto items = parseItems(bytes);
            // An empty parse result counts as an error only when the bytes are also judged
            // unreadable. A readable empty array completes with no items and no error.
            if (items.empty() && UnreadableAnswer::isUnreadable(bytes)) {
                (*done)({}, UnreadableAnswer::error(platform::Error{kErrorDomain, kEmptyAnswerCode, ""}));
                return;
            }
            (*done)(std::move(items), std::nullopt);
        },
        [done](const platform::Error& error) {
            if (*done) (*done)({}, error);
        });
}
