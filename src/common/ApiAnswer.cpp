#include "common/ApiAnswer.h"

#include "common/DictionaryAccessors.h"

nlohmann::json ApiAnswer::decode(const std::string& bytes) {
    return nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
}

ApiAnswer ApiAnswer::parse(const std::string& bytes) {
    ApiAnswer answer;
    auto value = decode(bytes);
    if (!value.is_object()) return answer;
    answer.root = value;
    answer.msg = stringForKey(value, "msg");
    long status = integerForKey(value, "status");
    if (status == 1) {
        answer.kind = Kind::Success;
        if (value.contains("data")) answer.data = value["data"];
    } else if (status == 0 && answer.msg == "not login") {
        answer.kind = Kind::NotLogin;
    }
    return answer;
}
