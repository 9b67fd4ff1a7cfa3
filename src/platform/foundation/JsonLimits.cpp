#include "platform/foundation/JsonLimits.h"

namespace platform {

std::size_t jsonNestingDepth(std::string_view bytes, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return limit + 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

nlohmann::json parseUntrustedJson(std::string_view bytes, bool ignoreComments) {
    if (jsonNestingDepth(bytes) > kMaxJsonDepth) return nlohmann::json(nlohmann::json::value_t::discarded);
    try {
        return nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false, ignoreComments);
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

bool keepWithinDepth(int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    return depth <= int(kMaxJsonDepth);
}

nlohmann::json parseJsonWithinDepth(std::string_view bytes) {
    try {
        return nlohmann::json::parse(bytes, keepWithinDepth, /*allow_exceptions=*/false);
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

}  // namespace platform
