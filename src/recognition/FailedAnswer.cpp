/*
 * Parses the answer with bounded JSON parsing and finds a failure as an "error" key on the root
 * object or on any element of a root array.
 */
#include "recognition/FailedAnswer.h"

#include <algorithm>

#include "platform/foundation/JsonLimits.h"

bool isFailedAnswer(const std::string& answer) {
    const auto root = platform::parseUntrustedJson(answer);
    // Text that is not JSON counts as failed only when it contains "error" anywhere.
    if (root.is_discarded()) return answer.find("error") != std::string::npos;
    const auto hasError = [](const nlohmann::json& value) { return value.is_object() && value.contains("error"); };
    if (hasError(root)) return true;
    return root.is_array() && std::any_of(root.begin(), root.end(), hasError);
}
