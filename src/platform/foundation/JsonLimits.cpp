#include "platform/foundation/JsonLimits.h"

namespace platform {

namespace {

struct JsonShape {
    std::size_t deepest = 0;  // limit + 1 once past the depth limit
    std::size_t values = 1;   // limit + 1 once past the value limit
};

// One pass over the bytes, outside strings, that stops as soon as either
// limit is passed: a document is judged before any of its tree is built.
JsonShape measure(std::string_view bytes, std::size_t depthLimit, std::size_t valueLimit) {
    JsonShape shape;
    std::size_t depth = 0;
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
            if (++depth > shape.deepest) shape.deepest = depth;
            if (shape.deepest > depthLimit) return {depthLimit + 1, shape.values};
            // Every container is a value; its members are counted by commas.
            if (++shape.values > valueLimit) return {shape.deepest, valueLimit + 1};
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',') {
            if (++shape.values > valueLimit) return {shape.deepest, valueLimit + 1};
        }
    }
    return shape;
}

constexpr std::size_t kNoLimit = std::size_t(-1) - 1;

}  // namespace

std::size_t jsonNestingDepth(std::string_view bytes, std::size_t limit) {
    return measure(bytes, limit, kNoLimit).deepest;
}

std::size_t jsonValueBound(std::string_view bytes, std::size_t limit) {
    return measure(bytes, kNoLimit, limit).values;
}

nlohmann::json parseUntrustedJson(std::string_view bytes, bool ignoreComments) {
    const JsonShape shape = measure(bytes, kMaxJsonDepth, kMaxJsonValues);
    if (shape.deepest > kMaxJsonDepth || shape.values > kMaxJsonValues)
        return nlohmann::json(nlohmann::json::value_t::discarded);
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
