/*
 * Decodes web-API answers with the platform's bounded JSON parser and sorts them into success,
 * not-login or failure.
 */
#include "common/ApiAnswer.h"

#include "common/DictionaryAccessors.h"
#include "platform/foundation/JsonLimits.h"

nlohmann::json ApiAnswer::decode(const std::string& bytes) {
    return platform::parseUntrustedJson(bytes);
}

ApiAnswer ApiAnswer::parse(const std::string& bytes) {
    ApiAnswer answer;
    // decode bounds the nesting, so the one copy below (the payload) is shallow.
    answer.root = decode(bytes);
    // Anything that is not an object, whether garbage, an array or a number, gives a null root, an
    // empty msg and Failure.
    if (!answer.root.is_object()) {
        answer.root = nullptr;
        return answer;
    }
    const auto& value = answer.root;
    answer.msg = stringForKey(value, "msg");
    long status = integerForKey(value, "status");
    // Status 1 without a "data" key still counts as success, with a null payload; any other
    // status, or 0 with a different msg, stays Failure but keeps the msg.
    if (status == 1) {
        answer.kind = Kind::Success;
        if (auto it = value.find("data"); it != value.end()) answer.data = *it;
    } else if (status == 0 && answer.msg == "not login") {
        answer.kind = Kind::NotLogin;
    }
    return answer;
}
