/*
 * Sorts one follow-list answer into a kind: bytes that cannot be parsed, an array whose person
 * records become the items after the list's reader has run, or the "not login" refusal; anything
 * else stays Other.
 */
#include "account/FollowListAnswer.h"

#include "common/DictionaryAccessors.h"
#include "platform/foundation/JsonLimits.h"

bool FollowListAnswer::isPerson(const nlohmann::json& item) {
    return item.is_object() && item.contains("user_info") && item["user_info"].is_object();
}

FollowListAnswer FollowListAnswer::read(const std::string& bytes, ItemReader reader) {
    FollowListAnswer answer;
    // Tens of thousands of people may come, more than an answer may hold
    // whole: their first part is shown.
    auto decoded = platform::parseUntrustedJsonKeepingFirst(bytes);
    const auto& root = decoded.value;
    if (root.is_discarded()) {
        answer.kind = Kind::Unreadable;
    } else if (root.is_array()) {
        answer.kind = Kind::List;
        // reader returns a new value, so items are moved out of that temporary and root is left as
        // it was.
        for (auto& item : reader(root))
            if (isPerson(item)) answer.items.push_back(std::move(item));
        answer.leftOut = decoded.cut;
    } else if (root.is_object() && integerForKey(root, "status") == 0 && stringForKey(root, "msg") == "not login") {
        answer.kind = Kind::NotLogin;
    }
    return answer;
}
